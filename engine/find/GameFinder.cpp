#include "engine/find/GameFinder.h"

#include <deque>
#include <map>
#include <utility>

#include "engine/find/SteamLibraries.h"
#include "engine/fs/GameFolders.h"
#include "engine/game/GameWalk.h"

namespace tandemir {
namespace {

// Steam's list of libraries is a few kilobytes; anything far larger is no such list.
constexpr std::size_t kMaxLibraryListBytes = 1 << 20;
constexpr std::uint64_t kWalkProgressEvery = 256;

Path joined(const Path& folder, std::string_view name) {
    return folder.ends_with('\\') ? folder + std::string(name) : folder + "\\" + std::string(name);
}

Path withBackslashes(std::string text) {
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    // "C:\" keeps its backslash; "C:\Steam\" does not need one.
    while (text.size() > 3 && text.ends_with('\\')) text.pop_back();
    return text;
}

std::vector<std::string> components(const Path& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t cut = path.find('\\', start);
        const std::size_t end = cut == Path::npos ? path.size() : cut;
        if (end > start) parts.push_back(path.substr(start, end - start));
        if (cut == Path::npos) break;
        start = cut + 1;
    }
    return parts;
}

// "D:\...": a drive letter leads the path. Elsewhere the folder itself is asked of its file system.
bool namesDrive(const Path& path) {
    return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':' && path[2] == '\\';
}

// Where a walk stands, for the folders skipped by their place: the system's own at a drive's root,
// a profile's AppData below "Users".
enum class Place { Root, Users, Profile, Other };

struct Pending {
    Path folder;
    int depth;
    Place place;
};

class Finder {
public:
    Finder(FileSystem& fs, RegistryReader& registry, const FindOptions& options, FindProgress& progress)
        : fs_(fs), registry_(registry), options_(options), progress_(progress) {}

    FindResult run() {
        fromSteam();
        if (options_.walkDrives || !options_.walkRoots.empty()) walk();
        if (options_.measureResources) measure();
        return std::move(result_);
    }

private:
    bool stopRequested() {
        if (options_.stop && options_.stop->load()) result_.stopped = true;
        return result_.stopped;
    }

    void skip(FindSkip::Reason reason, const Path& path, int nativeError = 0, std::string fileSystem = {}) {
        ++result_.skippedCount;
        if (result_.skipped.size() < FindResult::kMaxKeptSkips) {
            result_.skipped.push_back({reason, path, nativeError, std::move(fileSystem)});
        }
    }

    bool is(std::string_view name, std::string_view wanted) const { return fs_.sameName(name, wanted); }

    struct Look {
        bool game = false;
        bool downloads = false;
    };
    // A game folder holds the file hl.exe and the folder cstrike; links count as neither.
    Look lookAt(const std::vector<DirEntry>& entries) const {
        bool exe = false, cstrike = false;
        Look look;
        for (const auto& entry : entries) {
            if (entry.isLink) continue;
            if (!entry.isDirectory && is(entry.name, "hl.exe")) exe = true;
            if (entry.isDirectory && is(entry.name, "cstrike")) cstrike = true;
            if (entry.isDirectory && is(entry.name, kDownloadsFolder)) look.downloads = true;
        }
        look.game = exe && cstrike;
        return look;
    }

    std::optional<std::vector<DirEntry>> namesOf(const Path& folder, FsStatus* why) {
        auto listing = fs_.listFolder(folder, why);
        if (!listing) return std::nullopt;
        std::vector<DirEntry> entries;
        DirEntry entry;
        while (listing->next(entry)) entries.push_back(entry);
        return entries;
    }

    void fromSteam() {
        const auto steamPath = registry_.readString(RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath");
        if (!steamPath || steamPath->empty()) return;
        result_.steamKnown = true;
        const Path steam = withBackslashes(*steamPath);
        if (!fs_.folderExists(steam)) {
            skip(FindSkip::Reason::SteamPathNowhere, steam);
            return;
        }
        // Steam's own folder is a library whichever layout the list has, and whether it can be read.
        std::vector<Path> libraries{steam};
        const Path list = joined(steam, "steamapps\\libraryfolders.vdf");
        FsStatus why;
        if (const auto text = fs_.readSmallFile(list, kMaxLibraryListBytes, &why)) {
            if (const auto folders = steamLibraryFolders(*text)) {
                for (const auto& folder : *folders) libraries.push_back(withBackslashes(folder));
            } else {
                skip(FindSkip::Reason::LibraryListDamaged, list);
            }
        } else if (why.kind != FsStatus::Kind::NotFound) {
            skip(FindSkip::Reason::LibraryListUnreadable, list, why.nativeError);
        }
        for (const auto& library : libraries) {
            if (stopRequested()) return;
            if (!fs_.folderExists(library)) {
                skip(FindSkip::Reason::LibraryMissing, library);
                continue;
            }
            const Path game = joined(library, "steamapps\\common\\Half-Life");
            if (const auto entries = namesOf(game, nullptr)) {
                if (const Look look = lookAt(*entries); look.game) add(game, true, look.downloads);
            }
        }
    }

    // Leaves out the system's own folders and the profiles' AppData: no game is installed there, and
    // they hold more folders than all the rest.
    bool leftOut(Place place, std::string_view name) const {
        if (place == Place::Root) {
            for (std::string_view system : {"Windows", "ProgramData", "$Recycle.Bin", "System Volume Information"}) {
                if (is(name, system)) return true;
            }
        }
        return place == Place::Profile && is(name, "AppData");
    }

    static Place placeBelow(Place parent, bool users) {
        if (parent == Place::Root && users) return Place::Users;
        if (parent == Place::Users) return Place::Profile;
        return Place::Other;
    }

    // Breadth first, all drives together: the shallow places, where games are usually put, come
    // first on every drive before the time limit can cut the walk.
    void walk() {
        const bool drives = options_.walkRoots.empty();
        std::deque<Pending> pending;
        for (const Path& root : drives ? fs_.fixedDriveRoots() : options_.walkRoots) {
            if (drives) {
                // A drive whose name cannot be read may still hold links (Wine answers so for Unix folders).
                const auto name = fs_.fileSystemName(root);
                if (name && !fileSystemHoldsHardLinks(*name)) {
                    skip(FindSkip::Reason::DriveWithoutLinks, root, 0, *name);
                    continue;
                }
            }
            pending.push_back({root, 0, Place::Root});
        }
        const auto deadline = options_.now() + options_.walkTimeLimit;
        std::vector<DirEntry> entries;
        Path current;
        while (!pending.empty()) {
            if (stopRequested()) break;
            if (options_.now() >= deadline) {
                result_.walkTimedOut = true;
                break;
            }
            Pending next = std::move(pending.front());
            pending.pop_front();
            current = next.folder;
            FsStatus why;
            auto listing = fs_.listFolder(next.folder, &why);
            ++result_.foldersLooked;
            if (result_.foldersLooked % kWalkProgressEvery == 0) progress_.onWalk(result_.foldersLooked, next.folder);
            if (!listing) {
                skip(next.depth == 0 ? FindSkip::Reason::DriveUnreadable : FindSkip::Reason::FolderUnreadable,
                     next.folder, why.nativeError);
                continue;
            }
            entries.clear();
            DirEntry entry;
            while (listing->next(entry)) entries.push_back(entry);
            listing.reset();
            if (const Look look = lookAt(entries); look.game) {
                // A game's own folders hold no other game.
                add(next.folder, steamShaped(next.folder), look.downloads);
                continue;
            }
            if (next.depth >= options_.walkDepth) continue;
            for (const auto& child : entries) {
                if (!child.isDirectory || child.isLink || leftOut(next.place, child.name)) continue;
                pending.push_back({joined(next.folder, child.name), next.depth + 1,
                                   placeBelow(next.place, is(child.name, "Users"))});
            }
        }
        progress_.onWalk(result_.foldersLooked, current);
    }

    // "…\steamapps\common\NAME": a library Steam's list did not name (another Steam, an old list).
    bool steamShaped(const Path& folder) const {
        const auto parts = components(folder);
        return parts.size() >= 3 && is(parts[parts.size() - 3], "steamapps") && is(parts[parts.size() - 2], "common");
    }

    struct Key {
        std::optional<std::pair<std::uint64_t, std::uint64_t>> id;
        Path canonical;
    };

    Key keyOf(const Path& folder) {
        Key key;
        key.canonical = fs_.resolveFolder(folder).value_or(folder);
        if (const auto id = fs_.identifyPath(key.canonical, nullptr); id && !id->isLink) {
            key.id = std::pair{id->volume, id->index};
        }
        return key;
    }

    bool same(const Key& a, const Key& b) const {
        if (a.id && b.id) return *a.id == *b.id;
        return fs_.nameKey(a.canonical) == fs_.nameKey(b.canonical);
    }

    void add(const Path& folder, bool steam, bool downloads) {
        Key key = keyOf(folder);
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (same(keys_[i], key)) {
                result_.games[i].steam = result_.games[i].steam || steam;
                return;
            }
        }
        FoundGame game;
        // The folder's own spelling where the side can tell it: Steam writes its path in lower case,
        // and a run compares the first characters of its folders as they are written.
        game.folder = key.canonical;
        keys_.push_back(std::move(key));
        game.drive = namesDrive(game.folder) ? game.folder.substr(0, 3) : game.folder;
        if (auto known = fileSystems_.find(game.drive); known != fileSystems_.end()) {
            game.fileSystem = known->second;
        } else {
            game.fileSystem = fileSystems_[game.drive] = fs_.fileSystemName(game.drive);
        }
        game.steam = steam;
        game.hasDownloads = downloads;
        result_.games.push_back(game);
        progress_.onFound(result_.games.back());
    }

    // The resource places as a run walks them, each name at its file's size.
    class Sizes final : public GameFolderVisitor {
    public:
        explicit Sizes(GameFolders& games) : games_(games) {}
        void onFolder(const Path& folder, const std::vector<DirEntry>& files, const std::vector<std::string>&) override {
            for (const auto& file : files) {
                if (file.identity) {
                    bytes += file.identity->size;
                } else if (const auto id = games_.identify(folder + "\\" + file.name)) {
                    bytes += id->size;
                }
            }
        }
        std::uint64_t bytes = 0;

    private:
        GameFolders& games_;
    };

    void measure() {
        for (auto& game : result_.games) {
            if (stopRequested()) return;
            const auto resolved = fs_.resolveFolder(game.folder);
            if (!resolved) continue;
            const Path roots[] = {*resolved};
            const auto games = fs_.openGameFolders(roots);
            if (!games->rootStatus(0).ok()) continue;
            Sizes sizes(*games);
            LinkObserver quiet;
            walkGameFolder(*games, *resolved, sizes, quiet, options_.stop);
            if (stopRequested()) return;
            game.resourceBytes = sizes.bytes;
        }
    }

    FileSystem& fs_;
    RegistryReader& registry_;
    const FindOptions& options_;
    FindProgress& progress_;
    FindResult result_;
    std::vector<Key> keys_;
    std::map<Path, std::optional<std::string>> fileSystems_;
};

}  // namespace

FindResult findGames(FileSystem& fs, RegistryReader& registry, const FindOptions& options, FindProgress& progress) {
    return Finder(fs, registry, options, progress).run();
}

bool sameFolder(FileSystem& fs, const Path& a, const Path& b) {
    const auto first = fs.resolveFolder(a);
    const auto second = fs.resolveFolder(b);
    if (!first || !second) return false;
    const auto idA = fs.identifyPath(*first, nullptr);
    const auto idB = fs.identifyPath(*second, nullptr);
    if (idA && idB) return idA->sameFileAs(*idB);
    return fs.nameKey(*first) == fs.nameKey(*second);
}

}  // namespace tandemir
