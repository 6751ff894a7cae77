#include "engine/link/CategoryWalk.h"

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "engine/link/ContentCompare.h"
#include "engine/link/DownloadsWalk.h"
#include "engine/link/FolderNames.h"
#include "engine/link/Leftovers.h"
#include "engine/link/NameRules.h"
#include "engine/link/Replacement.h"
#include "engine/link/TargetRule.h"

namespace tandemir {

namespace {

using linker::FolderNames;

// The source file, held from the first time an act needs it until the entry is done: every link is
// made of that very file, and every look asks it, whatever is saved under its name meanwhile.
class SourceFile {
public:
    SourceFile(GameFolders& fs, Path path) : fs_(fs), path_(std::move(path)) {}
    const Path& path() const { return path_; }
    // The file as the hold first saw it; null when it cannot be held or asked, `why` telling why.
    FileIdentity* now(FsStatus* why = nullptr) {
        if (!asked_) {
            asked_ = true;
            held_ = fs_.hold(path_, &why_, HoldFor::Linking);
            if (held_) identity_ = held_->identity(&why_);
        }
        if (why) *why = why_;
        return identity_ ? &*identity_ : nullptr;
    }
    // Only once now() gave an identity.
    HeldFile& held() { return *held_; }
    // Its name was given to another file since it was held: nothing more is made of it.
    void changed() { identity_.reset(); }

private:
    GameFolders& fs_;
    Path path_;
    bool asked_ = false;
    FsStatus why_;
    std::unique_ptr<HeldFile> held_;
    std::optional<FileIdentity> identity_;
};

// Whether the source can still be given to further targets.
enum class SourceState { Usable, Unusable };
// A name found taken is asked about once more; taken again after that, it is a failure.
enum class Retry { Allowed, Spent };
// A name of the current level, as target `t` holds name `i`.
struct NameInLevel {
    std::size_t t, i;
};

// Listings decide what is worth looking at; they are hints. Every act that changes a file (replace,
// delete, clear a read-only bit, remove a stray) rests on a query of the file itself made just
// before it, for the source and the target alike: a directory entry's size or attributes may be
// stale, and another program may change a file meanwhile.
class CategoryWalk {
public:
    CategoryWalk(LinkContext& context, const Path& source, const std::vector<Path>& targets,
                 const ResourceCategory& category)
        : fs_(context.fs), memory_(context.fs), gate_(context.gate), left_(context.left), ways_(context.ways),
          source_(source), targets_(targets), category_(category), options_(context.options),
          observer_(context.observer), compared_(context.compared), targetWays_(targets.size()) {}

    void run() {
        // A link or a twin anywhere on the way from the game folder to the category folder is not
        // followed; a folder missing on the way means there is nothing to walk.
        const WayToCategory sourceWay = ways_.wayTo(fs_, source_, category_.subfolder);
        if (sourceWay.state != WayToCategory::State::Open) {
            if (sourceWay.state != WayToCategory::State::Missing) tellWay(sourceWay);
            return;
        }
        for (std::size_t t = 0; t < targets_.size(); ++t) targetWays_[t] = ways_.wayTo(fs_, targets_[t], category_.subfolder);
        if (std::string_view(category_.mask) != "*.*") cleanLeftoversBesideMatches();
        std::optional<FolderNames> names = memory_.recallSource(fs_, sourceFolder(), targets_,
                                                            std::vector<bool>(targets_.size(), true));
        if (!names) {
            auto top = fs_.list(sourceFolder(), category_.mask);
            if (!top) return;  // missing or nothing matches: no target folder for this category
            names.emplace(fs_, targets_.size());
            names->readSource(*top);
        }
        std::vector<bool> usable(targets_.size(), true);
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            const WayToCategory& way = targetWays_[t];
            if (way.state == WayToCategory::State::Link || way.state == WayToCategory::State::Twin) {
                tellWay(way);
                usable[t] = false;
            }
        }
        if (!names->recalled()) {
            createTargetFolders(usable);
            indexTargets(*names, usable);
        }
        levels_.push_back({std::move(*names), 0, std::move(usable)});

        DirEntry entry;
        while (!levels_.empty() && !gate_.refusal() && !stopRequested()) {
            Level& level = levels_.back();
            if (level.next == level.names.size()) {
                leaveLevel();
                continue;
            }
            const std::size_t i = level.next++;
            level.names.entryAt(i, entry);
            switch (const EntryUse use = useOf(fs_, entry, level.names.hasTwin(i), level.names.allSafe())) {
                case EntryUse::SkipName:
                case EntryUse::SkipLink: observer_.onAction(skipActionOf(use), sourceFolder() + "\\" + entry.name, 0); break;
                case EntryUse::Reserved: cleanLevelLeftovers(); break;
                case EntryUse::Folder:
                    if (!category_.topLevelOnly) enterFolder(entry.name, i);
                    break;
                case EntryUse::File: processFile(entry, i); break;
            }
        }
    }

private:
    bool stopRequested() const { return options_.stopRequest && options_.stopRequest->load(); }

    struct Level {
        FolderNames names;            // empty when the folder could not be listed
        std::size_t appendedLength;   // what entering added to the relative path
        std::vector<bool> usable;     // per target: false below a link in that target
        std::size_t next = 0;         // the entry to walk next
        bool leftoversCleaned = false;  // the names in reserved forms were dealt with
    };

    Path sourceFolder() const { return source_ + "\\" + category_.subfolder + relative_; }
    Path targetFolder(std::size_t t) const { return targets_[t] + "\\" + category_.subfolder + relative_; }

    void fail(FsOp op, const Path& path, const FsStatus& status) {
        observer_.onFailure({op, path, status.nativeError});
    }

    void tellWay(const WayToCategory& way) {
        observer_.onAction(way.state == WayToCategory::State::Link ? RunAction::SkipLink : RunAction::SkipName, way.at, 0);
    }

    // A temporary name never matches a row's mask ("*.wad"), so a killed run's leftover beside such
    // files would never be listed: the row's own folders are searched for the reserved forms, in the
    // source and in every target whose way is open.
    void cleanLeftoversBesideMatches() {
        auto sweep = [&](const Path& folder, bool quiet) {
            auto listing = fs_.list(folder, "*.*");
            if (!listing) return;
            std::vector<std::string> reserved;
            DirEntry entry;
            while (listing->next(entry)) {
                if (!entry.isDirectory && !entry.isLink && isReservedName(entry.name)) reserved.push_back(entry.name);
            }
            listing.reset();
            if (!reserved.empty()) cleanLeftovers(fs_, folder, reserved, observer_, quiet);
        };
        sweep(sourceFolder(), /*quiet=*/false);
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (targetWays_[t].state == WayToCategory::State::Open) sweep(targetFolder(t), /*quiet=*/true);
        }
    }

    // The current source level's names in reserved forms, all at once: whether one may go can depend
    // on the others (a keeper beside it).
    void cleanLevelLeftovers() {
        Level& level = levels_.back();
        if (level.leftoversCleaned) return;
        level.leftoversCleaned = true;
        std::vector<std::string> reserved;
        DirEntry entry;
        for (std::size_t i = 0; i < level.names.size(); ++i) {
            level.names.entryAt(i, entry);
            if (!entry.isDirectory && !entry.isLink && isReservedName(entry.name)) reserved.push_back(entry.name);
        }
        cleanLeftovers(fs_, sourceFolder(), reserved, observer_, /*quiet=*/false);
    }

    // Target folders are made on entering a source folder. At the category's own level, the folders
    // missing on the way inside "cstrike" are made too ("gfx" for "gfx\env"): a game without them
    // would otherwise never get the category. `listedThere`: the parent's listing of that target
    // showed the folder, which is not asked again.
    void createTargetFolders(const std::vector<bool>& usable, const std::vector<bool>& listedThere = {}) {
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (!usable[t]) continue;
            if (t < listedThere.size() && listedThere[t]) continue;
            if (levels_.empty() && !makeWayInside(t)) continue;
            Path folder = targetFolder(t);
            if (fs_.folderExists(folder)) continue;
            FsStatus status = fs_.createFolder(folder);
            if (status.ok()) {
                observer_.onAction(RunAction::CreateFolder, folder, 0);
            } else {
                fail(FsOp::CreateFolder, folder, status);
            }
        }
    }

    // The folders below "cstrike" on the way to the category's folder, made where missing; false when
    // one cannot be (its failure told) or "cstrike" itself is missing.
    bool makeWayInside(std::size_t t) {
        const WayToCategory& way = targetWays_[t];
        if (way.state != WayToCategory::State::Missing) return true;
        const std::string_view subfolder = category_.subfolder;
        std::size_t depth = 0;
        for (std::size_t cut = 0; (cut = subfolder.find('\\', cut)) != std::string_view::npos; ++cut) ++depth;
        // With "cstrike" itself missing, the category's folder fails to be made, and that is told.
        if (way.existing == 0 || way.existing >= depth) return true;
        std::size_t cut = 0;
        for (std::size_t i = 0; i < way.existing; ++i) cut = subfolder.find('\\', cut) + 1;
        for (std::size_t i = way.existing; i < depth; ++i) {
            cut = subfolder.find('\\', cut) + 1;
            const Path folder = targets_[t] + "\\" + std::string(subfolder.substr(0, cut - 1));
            if (FsStatus status = fs_.createFolder(folder); status.ok()) {
                observer_.onAction(RunAction::CreateFolder, folder, 0);
            } else if (status.kind != FsStatus::Kind::AlreadyExists) {
                fail(FsOp::CreateFolder, folder, status);
                return false;
            }
        }
        return true;
    }

    // One listing per target folder instead of one query per name: on Windows a query opens the
    // file, while a listing brings the identities of a whole folder in a few calls. A target folder
    // this run found in step and has not changed since is not read again.
    void indexTargets(FolderNames& names, const std::vector<bool>& usable) {
        std::vector<Path> listed(targets_.size());
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (!usable[t]) continue;
            listed[t] = targetFolder(t);
            if (memory_.assumeTarget(names, t, listed[t], sourceFolder(), targets_[t])) continue;
            auto listing = fs_.list(listed[t], category_.mask);
            if (!listing) continue;
            names.startTarget(t);
            DirEntry entry;
            bool complete = true;
            std::vector<std::string> reserved;
            while (listing->next(entry)) {
                // A stray is removed where it is first seen, while its file surely has another
                // name: later in the run that name may be replaced.
                if (!entry.isDirectory && !entry.isLink && isReservedName(entry.name)) {
                    reserved.push_back(entry.name);
                    names.noteTargetReserved(t);
                    continue;
                }
                if (!entry.isDirectory && !entry.isLink && !entry.identity && entry.listedIndex == 0) {
                    complete = false;  // this listing cannot tell identities: ask per name
                    continue;
                }
                if (complete) names.noteTarget(t, entry);
            }
            listing.reset();
            // What an interrupted act left goes where it is first seen, while a file it names surely
            // has its other names: later in the run those may be replaced. A name it gives back was
            // not in the listing: the folder is then asked name by name.
            if (!reserved.empty()) {
                cleanLeftovers(fs_, listed[t], reserved, observer_, /*quiet=*/true);
                complete = false;
            }
            if (!complete) names.forgetTarget(t);
        }
        names.finishTargets();
        memory_.remember(names, source_, sourceFolder(), listed, options_.deleteZtmp);
    }

    void enterFolder(const std::string& name, std::size_t i) {
        if (static_cast<int>(levels_.size()) >= kMaxWalkLevels) {
            observer_.onAction(RunAction::SkipTooDeep, sourceFolder() + "\\" + name, 0);
            return;
        }
        // Each target takes part below here only where its own folder of that name is no link.
        std::vector<bool> usable = levels_.back().usable;
        std::vector<bool> listedThere(targets_.size(), false);
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (!usable[t]) continue;
            bool link = false;
            if (const FolderNames& parent = levels_.back().names; parent.known(t)) {
                if (parent.held(t, i) == TargetAction::Ambiguous) {
                    observer_.onAction(RunAction::SkipName, targetFolder(t) + "\\" + name, 0);
                    usable[t] = false;
                    continue;
                }
                link = parent.held(t, i) == TargetAction::Skip;
                listedThere[t] = parent.held(t, i) == TargetAction::AlreadyOneFile;
            } else if (auto identity = fs_.identify(targetFolder(t) + "\\" + name)) {
                link = identity->isLink;
            }
            if (link) {
                observer_.onAction(RunAction::SkipLink, targetFolder(t) + "\\" + name, 0);
                usable[t] = false;
            }
        }
        relative_ += "\\";
        relative_ += name;
        // Recalled: every target's folder of this place was read as a source in this run.
        if (std::optional<FolderNames> recalled = memory_.recallSource(fs_, sourceFolder(), targets_, usable)) {
            levels_.push_back({std::move(*recalled), name.size() + 1, std::move(usable)});
            return;
        }
        FsStatus why;
        auto listing = fs_.list(sourceFolder(), category_.mask, &why);
        if (!listing) fail(FsOp::List, sourceFolder(), why);
        FolderNames names(fs_, targets_.size());
        const bool listed = listing != nullptr;
        if (listed) names.readSource(*listing);
        listing.reset();
        // Target folders are made on entering, so empty and unlistable folders appear too.
        createTargetFolders(usable, listedThere);
        if (listed) indexTargets(names, usable);
        levels_.push_back({std::move(names), name.size() + 1, std::move(usable)});
    }

    void leaveLevel() {
        relative_.resize(relative_.size() - levels_.back().appendedLength);
        levels_.pop_back();
    }

    // True when every target already holds this very file under the name: nothing to do, and
    // nothing needs to be asked. Known only from the listings' file indexes.
    bool everyTargetHasFile(std::size_t i, std::uint64_t index) const {
        if (index == 0) return false;
        const Level& level = levels_.back();
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (!level.usable[t]) continue;
            if (!level.names.known(t) || level.names.held(t, i) != TargetAction::AlreadyOneFile) return false;
        }
        return true;
    }

    void processFile(const DirEntry& entry, std::size_t i) {
        const bool reserved = isReservedName(entry.name);
        const bool ztmp = !reserved && options_.deleteZtmp && endsWithZtmp(entry.name);
        // Most names of a folder in step end here: no path is made for them.
        const std::uint64_t listedIndex = entry.identity ? entry.identity->index : entry.listedIndex;
        if (!reserved && !ztmp && everyTargetHasFile(i, listedIndex)) return;

        if (reserved) {
            cleanLevelLeftovers();
            return;
        }
        SourceFile source(fs_, sourceFolder() + "\\" + entry.name);
        if (ztmp) {
            deleteZtmp(source);
            return;
        }
        for (std::size_t t = 0; t < targets_.size() && !gate_.refusal(); ++t) {
            if (!levels_.back().usable[t]) continue;
            if (linkInto(source, entry, i, t) == SourceState::Unusable) return;
        }
    }

    // A plain file as a source, asked just now; reports why not, once.
    SourceState sourceState(SourceFile& source) {
        FsStatus why;
        const FileIdentity* now = source.now(&why);
        if (!now) {
            fail(FsOp::Identify, source.path(), why);
            return SourceState::Unusable;
        }
        if (now->isLink || now->isDirectory) {
            // Wine shows a link to a file as that file in listings; only asking the name tells.
            if (now->isLink) observer_.onAction(RunAction::SkipLink, source.path(), 0);
            return SourceState::Unusable;
        }
        return SourceState::Usable;
    }

    // What the listings showed of target `t` decides what is worth asking.
    SourceState linkInto(SourceFile& source, const DirEntry& entry, std::size_t i, std::size_t t) {
        const Path folder = targetFolder(t);
        const FolderNames& names = levels_.back().names;
        if (!names.known(t)) {
            // Nothing is known of this target folder: ask the name.
            return replaceIfSame(source, folder + "\\" + entry.name, folder);
        }
        switch (names.held(t, i)) {
            case TargetAction::Link: return linkMissing(source, folder + "\\" + entry.name, Retry::Allowed);
            case TargetAction::AlreadyOneFile: return SourceState::Usable;
            case TargetAction::Skip:
                observer_.onAction(RunAction::SkipLink, folder + "\\" + names.targetSpelling(t, i), 0);
                return SourceState::Usable;
            case TargetAction::NotAFile:
                return linkMissing(source, folder + "\\" + names.targetSpelling(t, i), Retry::Allowed);
            case TargetAction::KeepOtherSize:
                observer_.onAction(RunAction::KeepOtherSize, folder + "\\" + names.targetSpelling(t, i),
                                   names.targetSize(t, i));
                return SourceState::Usable;
            case TargetAction::Ambiguous:
                observer_.onAction(RunAction::SkipName, folder + "\\" + entry.name, 0);
                return SourceState::Usable;
            case TargetAction::Replace:
            case TargetAction::Ask: break;
        }
        return replaceIfSame(source, folder + "\\" + names.targetSpelling(t, i), folder, NameInLevel{t, i});
    }

    // A name the target lacks becomes a further name of the source file.
    SourceState linkMissing(SourceFile& source, const Path& targetFile, Retry retry) {
        // What a target game downloaded is its own: nothing is linked into its cstrike to shadow it.
        if (options_.withDownloads && heldInDownloads(fs_, targets_, targetFile)) return SourceState::Usable;
        if (sourceState(source) == SourceState::Unusable) return SourceState::Unusable;
        FsStatus linked;
        switch (linkFromHeld(fs_, gate_, left_, source.held(), *source.now(), targetFile, linked)) {
            case SourceLink::Linked:
                observer_.onAction(RunAction::Link, targetFile, source.now()->size);
                return SourceState::Usable;
            case SourceLink::SourceChanged:
                // Saved over since it was asked: the next run meets what its name holds now.
                source.changed();
                return SourceState::Unusable;
            case SourceLink::Failed: break;
        }
        if (linked.kind == FsStatus::Kind::AlreadyExists && !gate_.refusal()) {
            // Made since the listing, or a folder of that name: ask it as it is now.
            FsStatus why;
            auto target = fs_.identify(targetFile, &why);
            if (target && !target->isDirectory && retry == Retry::Allowed) {
                return replaceIfSame(source, targetFile, targetFile.substr(0, targetFile.rfind('\\')));
            }
            if (!target && why.kind == FsStatus::Kind::NotFound) {
                // Taken, yet not there when asked: a link that leads nowhere, which Wine lists not.
                observer_.onAction(RunAction::SkipLink, targetFile, 0);
                return SourceState::Usable;
            }
        }
        fail(FsOp::Link, targetFile, linked);
        return SourceState::Usable;
    }

    // The target file as it is now decides, against the source as it is now. `listed`: the name as
    // the current level's listings showed it; what is learnt of it may spare a later call of the run
    // asking again. A name gone meanwhile is linked, once.
    SourceState replaceIfSame(SourceFile& source, const Path& targetFile, const Path& folder,
                              std::optional<NameInLevel> listed = std::nullopt) {
        FsStatus why;
        auto target = fs_.identify(targetFile, &why);
        if (!target) {
            if (why.kind == FsStatus::Kind::NotFound) return linkMissing(source, targetFile, Retry::Spent);
            fail(FsOp::Identify, targetFile, why);
            return SourceState::Usable;
        }
        // What the target is decides first, before the source is asked.
        NameFacts sourceKind;
        sourceKind.kind = NameFacts::Kind::File;
        switch (decideTarget(sourceKind, NameFacts::of(*target))) {
            case TargetAction::Skip: observer_.onAction(RunAction::SkipLink, targetFile, 0); return SourceState::Usable;
            case TargetAction::NotAFile: return linkMissing(source, targetFile, Retry::Spent);
            default: break;
        }
        if (sourceState(source) == SourceState::Unusable) return SourceState::Unusable;
        switch (decideTarget(NameFacts::of(*source.now()), NameFacts::of(*target))) {
            case TargetAction::Replace: break;
            case TargetAction::KeepOtherSize:
                observer_.onAction(RunAction::KeepOtherSize, targetFile, target->size);
                if (listed) {
                    memory_.rememberSizes(levels_.back().names, listed->t, listed->i, targetFolder(listed->t), source_,
                                      target->size, source.now()->size);
                }
                return SourceState::Usable;
            default: return SourceState::Usable;
        }
        if (options_.verifyContent && !sameContents(source, targetFile, *target)) return SourceState::Usable;
        replaceWithLink(fs_, gate_, observer_, left_, source.held(), *source.now(), {folder, targetFile, *target});
        return SourceState::Usable;
    }

    // The guard's question, asked only of a pair about to be replaced. A target that cannot be read
    // through is left alone as well: nothing says it holds the source's bytes.
    bool sameContents(SourceFile& source, const Path& targetFile, const FileIdentity& target) {
        const FileIdentity& sourceNow = *source.now();
        ContentComparison compared;
        if (const auto known = compared_ ? compared_->find(sourceNow, target) : std::nullopt) {
            compared = {*known, {}, {}, sourceNow.index};
        } else {
            compared = compareContents(fs_, source.path(), targetFile);
            // The bytes read by the source's name must be the held file's: another saved over it since
            // says nothing of the file that would be linked.
            if (compared.verdict != ContentComparison::Verdict::Failed && compared.indexOfA != sourceNow.index) return false;
            if (compared_) compared_->remember(sourceNow, target, compared.verdict);
        }
        switch (compared.verdict) {
            case ContentComparison::Verdict::Same: return true;
            case ContentComparison::Verdict::Different:
                observer_.onAction(RunAction::KeepOtherContent, targetFile, target.size);
                return false;
            case ContentComparison::Verdict::Failed: break;
        }
        fail(FsOp::Read, compared.failedPath, compared.why);
        return false;
    }

    void deleteZtmp(SourceFile& source) {
        if (sourceState(source) == SourceState::Unusable) return;
        const FileIdentity& now = *source.now();
        if (removeClearingReadOnly(fs_, source.path(), now, observer_)) {
            observer_.onAction(RunAction::DeleteZtmp, source.path(), now.size);
        }
    }

    GameFolders& fs_;
    InStepFileSystem& memory_;  // the same, for what it remembers
    LinkGate& gate_;
    NamesLeft& left_;
    WayRules& ways_;
    const Path& source_;
    const std::vector<Path>& targets_;
    const ResourceCategory& category_;
    const LinkOptions& options_;
    LinkObserver& observer_;
    ComparedPairs* compared_;
    std::string relative_;
    std::vector<Level> levels_;
    std::vector<WayToCategory> targetWays_;
};

}  // namespace

void walkCategory(LinkContext& context, const Path& source, const std::vector<Path>& targets,
                  const ResourceCategory& category) {
    CategoryWalk(context, source, targets, category).run();
}

}  // namespace tandemir
