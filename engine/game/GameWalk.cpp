#include "engine/game/GameWalk.h"

#include <utility>

#include "engine/link/NameRules.h"

namespace tandemir {

namespace {

// The first folder on the way from `game` down to the place's folder that is a link, or none; also
// none where a folder on the way is missing (`missing` is set then).
std::optional<Path> linkOnTheWay(FileSystem& fs, const Path& game, std::string_view subfolder, bool& missing) {
    missing = false;
    for (std::size_t end = 0; end != std::string_view::npos;) {
        end = subfolder.find('\\', end + 1);
        const Path folder = game + "\\" + std::string(subfolder.substr(0, end));
        auto identity = fs.identify(folder);
        if (!identity || (!identity->isDirectory && !identity->isLink)) {
            missing = true;
            return std::nullopt;
        }
        if (identity->isLink) return folder;
    }
    return std::nullopt;
}

}  // namespace

void walkGameFolder(FileSystem& fs, const Path& game, GameFolderVisitor& visitor, LinkObserver& observer,
                    const std::atomic<bool>* stop) {
    auto stopped = [stop] { return stop && stop->load(); };
    for (const ResourceCategory& category : kResourceCategories) {
        if (stopped()) return;
        observer.onCategoryStart(game, category);
        bool missing = false;
        if (auto link = linkOnTheWay(fs, game, category.subfolder, missing)) {
            observer.onAction(RunAction::SkipLink, *link, 0);
            continue;
        }
        if (missing) continue;
        // Folders still to visit, with their depth: only the pending ones are held.
        std::vector<std::pair<Path, int>> pending{{game + "\\" + category.subfolder, 1}};
        std::vector<DirEntry> files;
        std::vector<std::string> reserved;
        while (!pending.empty() && !stopped()) {
            auto [folder, depth] = std::move(pending.back());
            pending.pop_back();
            FsStatus why;
            // Every name is listed, not only the mask's: a temporary name never matches "*.wad".
            auto listing = fs.list(folder, "*.*", &why);
            if (!listing) {
                observer.onFailure({FsOp::List, folder, why.nativeError});
                continue;
            }
            files.clear();
            reserved.clear();
            DirEntry entry;
            while (listing->next(entry)) {
                const Path path = folder + "\\" + entry.name;
                if (!isSafeName(entry.name) || !fs.canHoldName(entry.name)) {
                    observer.onAction(RunAction::SkipName, path, 0);
                } else if (entry.isLink) {
                    observer.onAction(RunAction::SkipLink, path, 0);
                } else if (entry.isDirectory) {
                    if (category.topLevelOnly) continue;
                    if (depth >= kMaxWalkLevels) {
                        observer.onAction(RunAction::SkipTooDeep, path, 0);
                    } else {
                        pending.emplace_back(path, depth + 1);
                    }
                } else if (isReservedName(entry.name)) {
                    reserved.push_back(entry.name);
                } else if (maskMatches(category.mask, entry.name)) {
                    files.push_back(std::move(entry));
                    entry = {};
                }
            }
            listing.reset();
            visitor.onFolder(folder, files, reserved);
        }
    }
}

}  // namespace tandemir
