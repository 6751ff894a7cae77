#include "engine/link/DownloadsWalk.h"

#include <map>
#include <optional>
#include <set>
#include <utility>

#include "engine/link/ContentCompare.h"
#include "engine/link/NameRules.h"
#include "engine/link/TargetRule.h"

namespace tandemir {
namespace {

constexpr std::string_view kGamePlace = "cstrike";
constexpr std::string_view kDownloadsPlace = "cstrike_downloads";

// The game among `games` whose cstrike holds `file`, and the path below that cstrike ("\maps\x.bsp").
std::optional<std::pair<std::size_t, std::string_view>> belowCstrike(const std::vector<Path>& games,
                                                                     std::string_view file) {
    for (std::size_t i = 0; i < games.size(); ++i) {
        const std::size_t length = games[i].size() + 1 + kGamePlace.size();
        if (file.size() > length && file[length] == '\\' && file.starts_with(games[i]) &&
            file[games[i].size()] == '\\' && file.substr(games[i].size() + 1, kGamePlace.size()) == kGamePlace) {
            return std::pair{i, file.substr(length)};
        }
    }
    return std::nullopt;
}

bool plainFile(const std::optional<FileIdentity>& id) { return id && !id->isDirectory && !id->isLink; }

class DownloadsWalk {
public:
    DownloadsWalk(LinkContext& context, const Path& source, const std::vector<Path>& targets,
                  const ResourceCategory& category)
        : fs_(context.fs), gate_(context.gate), left_(context.left), ways_(context.ways), options_(context.options),
          observer_(context.observer), source_(source), targets_(targets), category_(category),
          place_(downloadsPlaceOf(category.subfolder)), usable_(targets.size(), true), made_(targets.size()) {}

    void run() {
        const WayToCategory way = ways_.wayTo(fs_, source_, place_);
        if (way.state != WayToCategory::State::Open) {
            if (way.state != WayToCategory::State::Missing) tellWay(way);
            return;
        }
        // A target whose way to the place is a link takes no part; the walk of its cstrike told it.
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            const auto state = ways_.wayTo(fs_, targets_[t], category_.subfolder).state;
            usable_[t] = state == WayToCategory::State::Open || state == WayToCategory::State::Missing;
        }
        std::vector<std::pair<std::string, int>> pending{{"", 1}};
        while (!pending.empty() && !gate_.refusal() && !stopRequested()) {
            auto [relative, depth] = std::move(pending.back());
            pending.pop_back();
            walkFolder(relative, depth, pending);
        }
    }

private:
    bool stopRequested() const { return options_.stopRequest && options_.stopRequest->load(); }

    void tellWay(const WayToCategory& way) {
        observer_.onAction(way.state == WayToCategory::State::Link ? RunAction::SkipLink : RunAction::SkipName, way.at, 0);
    }

    void fail(FsOp op, const Path& path, const FsStatus& status) { observer_.onFailure({op, path, status.nativeError}); }

    Path sourceFolder(const std::string& relative) const { return source_ + "\\" + place_ + relative; }

    void walkFolder(const std::string& relative, int depth, std::vector<std::pair<std::string, int>>& pending) {
        const Path folder = sourceFolder(relative);
        FsStatus why;
        auto listing = fs_.list(folder, category_.mask, &why);
        if (!listing) {
            // The place itself with nothing the mask matches ("*.wad") is no failure.
            if (!relative.empty()) fail(FsOp::List, folder, why);
            return;
        }
        std::vector<DirEntry> entries;
        std::vector<std::string> names;
        DirEntry entry;
        while (listing->next(entry)) {
            names.push_back(entry.name);
            entries.push_back(std::move(entry));
        }
        listing.reset();
        const std::vector<bool> twins = twinsAmong(fs_, names);
        for (std::size_t i = 0; i < entries.size() && !gate_.refusal() && !stopRequested(); ++i) {
            const DirEntry& e = entries[i];
            switch (const EntryUse use = useOf(fs_, e, twins[i])) {
                case EntryUse::SkipName:
                case EntryUse::SkipLink: observer_.onAction(skipActionOf(use), folder + "\\" + e.name, 0); break;
                case EntryUse::Reserved: break;  // nothing of the run's own is made here: somebody else's
                case EntryUse::Folder:
                    if (category_.topLevelOnly) break;
                    if (depth >= kMaxWalkLevels) {
                        observer_.onAction(RunAction::SkipTooDeep, folder + "\\" + e.name, 0);
                    } else {
                        pending.push_back({relative + "\\" + e.name, depth + 1});
                    }
                    break;
                case EntryUse::File:
                    // A download not finished: the game renames it when it is.
                    if (!endsWithZtmp(e.name)) processFile(relative, e.name);
                    break;
            }
        }
    }

    void processFile(const std::string& relative, const std::string& name) {
        // The game reads its cstrike first: a name there (of any kind) is the one this game has.
        const Path own = source_ + "\\" + category_.subfolder + relative + "\\" + name;
        FsStatus why;
        if (fs_.identify(own, &why)) return;
        if (why.kind != FsStatus::Kind::NotFound) {
            fail(FsOp::Identify, own, why);
            return;
        }
        const Path file = sourceFolder(relative) + "\\" + name;
        // Held from this look to its last link: every link is made of this very file.
        std::unique_ptr<HeldFile> held = fs_.hold(file, &why, HoldFor::Linking);
        std::optional<FileIdentity> source = held ? held->identity(&why) : std::nullopt;
        if (!source) {
            fail(FsOp::Identify, file, why);
            return;
        }
        if (source->isLink) observer_.onAction(RunAction::SkipLink, file, 0);
        if (!plainFile(source)) return;
        for (std::size_t t = 0; t < targets_.size() && !gate_.refusal(); ++t) {
            if (!usable_[t]) continue;
            if (plainFile(fs_.identify(targets_[t] + "\\" + place_ + relative + "\\" + name))) continue;
            if (!intoTarget(t, relative, name, *held, *source)) return;
        }
    }

    // How a target's folder spells a name, where letter case does not count: a replacement keeps
    // the target's own name, as a walk of cstrike keeps it. Read once per folder, kept up to date
    // with the names made in it.
    std::string spellingIn(const Path& folder, const std::string& name) {
        auto [known, added] = spellings_.try_emplace(folder);
        if (added) {
            if (auto listing = fs_.list(folder, "*.*")) {
                DirEntry entry;
                while (listing->next(entry)) known->second.emplace(fs_.nameKey(entry.name), entry.name);
            }
        }
        const auto it = known->second.find(fs_.nameKey(name));
        return it == known->second.end() ? name : it->second;
    }

    // False once the source was saved over since it was held: nothing more is made of it.
    bool intoTarget(std::size_t t, const std::string& relative, const std::string& name, HeldFile& held,
                    FileIdentity& source) {
        const Path& file = held.path();
        const Path folder = targets_[t] + "\\" + category_.subfolder + relative;
        const Path target = folder + "\\" + spellingIn(folder, name);
        FsStatus why;
        const std::optional<FileIdentity> there = fs_.identify(target, &why);
        if (!there) {
            if (why.kind != FsStatus::Kind::NotFound) {
                fail(FsOp::Identify, target, why);
                return true;
            }
            if (!madeWay(t, relative)) return true;
            switch (linkFromHeld(fs_, gate_, left_, held, source, target, why)) {
                case SourceLink::Linked:
                    observer_.onAction(RunAction::Link, target, source.size);
                    spellings_[folder].emplace(fs_.nameKey(name), name);
                    return true;
                case SourceLink::SourceChanged: return false;
                case SourceLink::Failed: fail(FsOp::Link, target, why); return true;
            }
            return true;
        }
        switch (decideTarget(NameFacts::of(source), NameFacts::of(*there))) {
            case TargetAction::KeepOtherSize: observer_.onAction(RunAction::KeepOtherSize, target, there->size); return true;
            case TargetAction::Skip: observer_.onAction(RunAction::SkipLink, target, 0); return true;
            case TargetAction::NotAFile: fail(FsOp::Link, target, FsStatus::failure(FsStatus::Kind::AlreadyExists)); return true;
            case TargetAction::Replace: break;
            default: return true;  // already a name of this file
        }
        // Replacing with a read-only source clears its mark for a moment: a change the downloads
        // never get. The copy there stays as it is.
        if (source.readOnly) return true;
        if (options_.verifyContent && !sameContents(file, source, target, *there)) return true;
        replaceWithLink(fs_, gate_, observer_, left_, held, source, {folder, target, *there});
        return true;
    }

    bool sameContents(const Path& file, const FileIdentity& source, const Path& target, const FileIdentity& there) {
        const ContentComparison compared = compareContents(fs_, file, target);
        // The bytes read by the source's name must be the held file's.
        if (compared.verdict != ContentComparison::Verdict::Failed && compared.indexOfA != source.index) return false;
        switch (compared.verdict) {
            case ContentComparison::Verdict::Same: return true;
            case ContentComparison::Verdict::Different:
                observer_.onAction(RunAction::KeepOtherContent, target, there.size);
                return false;
            case ContentComparison::Verdict::Failed: break;
        }
        fail(FsOp::Read, compared.failedPath, compared.why);
        return false;
    }

    // The target's folders from below its cstrike down to `relative`, made where missing (as a walk
    // of cstrike makes them on entering); false when one cannot be, its failure told.
    bool madeWay(std::size_t t, const std::string& relative) {
        const std::string below = std::string(category_.subfolder).substr(kGamePlace.size()) + relative;
        Path folder = targets_[t] + "\\" + std::string(kGamePlace);
        std::size_t at = 0;
        while (at < below.size()) {
            const std::size_t next = below.find('\\', at + 1);
            folder += below.substr(at, next == std::string::npos ? std::string::npos : next - at);
            at = next == std::string::npos ? below.size() : next;
            if (made_[t].contains(folder)) continue;
            if (!fs_.folderExists(folder)) {
                const FsStatus status = fs_.createFolder(folder);
                if (!status.ok()) {
                    const auto there = fs_.identify(folder);
                    if (there && there->isLink) {
                        observer_.onAction(RunAction::SkipLink, folder, 0);
                    } else {
                        fail(FsOp::CreateFolder, folder, status);
                    }
                    return false;
                }
                observer_.onAction(RunAction::CreateFolder, folder, 0);
            }
            made_[t].insert(folder);
        }
        return true;
    }

    GameFolders& fs_;
    LinkGate& gate_;
    NamesLeft& left_;
    WayRules& ways_;
    const LinkOptions& options_;
    LinkObserver& observer_;
    const Path& source_;
    const std::vector<Path>& targets_;
    const ResourceCategory& category_;
    const std::string place_;
    std::vector<bool> usable_;
    std::vector<std::set<Path>> made_;  // per target: folders known to be there
    std::map<Path, std::map<std::string, std::string>> spellings_;  // per target folder: name key -> name
};

}  // namespace

std::string downloadsPlaceOf(std::string_view subfolder) {
    return std::string(kDownloadsPlace) + std::string(subfolder.substr(kGamePlace.size()));
}

bool heldInDownloads(GameFolders& fs, const std::vector<Path>& games, const Path& file) {
    const auto place = belowCstrike(games, file);
    if (!place) return false;
    return plainFile(fs.identify(games[place->first] + "\\" + std::string(kDownloadsPlace) + std::string(place->second)));
}

void walkDownloads(LinkContext& context, const Path& source, const std::vector<Path>& targets,
                   const ResourceCategory& category) {
    SourceTeller teller(context.observer, source, targets, std::string(kDownloadsPlace));
    LinkContext told{context.fs, context.gate, context.left, context.ways, context.options, teller};
    DownloadsWalk(told, source, targets, category).run();
}

void SourceTeller::onAction(RunAction action, const Path& path, std::uint64_t size) {
    if (action == RunAction::Link || action == RunAction::Replace) {
        if (const auto place = belowCstrike(targets_, path)) {
            next_.onSourceOf(path, sourceGame_ + "\\" + sourcePlace_ + std::string(place->second),
                             sourcePlace_ != kGamePlace);
        }
    }
    next_.onAction(action, path, size);
}

}  // namespace tandemir
