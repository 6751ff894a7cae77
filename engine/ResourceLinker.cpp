#include "ResourceLinker.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <unordered_set>
#include <utility>

#include "ContentCompare.h"
#include "FolderNames.h"

namespace tandemir {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

constexpr std::string_view kLegacyTempPrefix = "~tandemir-tmp~";

}  // namespace

bool isTempName(std::string_view name) {
    if (name.size() != kTempNameLength || !name.starts_with(kTempPrefix) || !name.ends_with("~")) return false;
    for (char c : name.substr(kTempPrefix.size(), 16)) {
        if (!isHexDigit(c)) return false;
    }
    return true;
}

bool isReservedName(std::string_view name) { return isTempName(name) || name.starts_with(kLegacyTempPrefix); }

std::string makeTempName() {
    // A random start per process keeps two runs at once from ever choosing one name.
    static std::atomic<std::uint64_t> next{[] {
        std::random_device random;
        return (static_cast<std::uint64_t>(random()) << 32) ^ random();
    }()};
    const std::uint64_t number = next.fetch_add(1, std::memory_order_relaxed);
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(number));
    return std::string(kTempPrefix) + digits + "~";
}

bool isSafeName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/") == std::string_view::npos;
}

ReplaceDecision decideReplace(const FileIdentity& source, const FileIdentity& target) {
    if (target.isDirectory || target.isLink || source.isDirectory || source.isLink) return ReplaceDecision::NotAFile;
    // One file however many names; the volume is one for every folder of a run.
    if (target.index == source.index) return ReplaceDecision::AlreadyOneFile;
    if (target.size != source.size) return ReplaceDecision::KeepOtherSize;
    return ReplaceDecision::Replace;
}

void StatsObserver::onAction(RunAction action, const Path&, std::uint64_t) { counts_.add(action); }

void StatsObserver::onReclaimed(std::uint64_t bytes) { counts_.bytesReclaimed += bytes; }

void StatsObserver::onFailure(const RunFailure& failure) { counts_.addFailure(failure); }

void FanOutObserver::onCategoryStart(const Path& source, const ResourceCategory& category) {
    for (auto* o : observers_) o->onCategoryStart(source, category);
}
void FanOutObserver::onAction(RunAction action, const Path& path, std::uint64_t size) {
    for (auto* o : observers_) o->onAction(action, path, size);
}
void FanOutObserver::onReclaimed(std::uint64_t bytes) {
    for (auto* o : observers_) o->onReclaimed(bytes);
}
void FanOutObserver::onFailure(const RunFailure& failure) {
    for (auto* o : observers_) o->onFailure(failure);
}

namespace {

bool cannotLinkHere(const FsStatus& status) {
    return status.kind == FsStatus::Kind::NotSameDevice || status.kind == FsStatus::Kind::NotSupported;
}

// What lasts across the categories and sources of one run.
struct RunState {
    bool& linkTried;
    std::optional<ResourceLinker::Stop>& stop;
    ResourceLinker::InStepMemory& inStep;
};

using linker::FolderNames;

// Walks one category of one source folder, depth first; each level holds its folder's names.
//
// Listings decide what is worth looking at; they are hints. Every act that changes a file (replace,
// delete, clear a read-only bit, remove a stray) rests on a query of the file itself made just
// before it, for the source and the target alike: a directory entry's size or attributes may be
// stale, and another program may change a file meanwhile.
class CategoryWalk {
public:
    CategoryWalk(FileSystem& fs, const Path& source, const std::vector<Path>& targets,
                 const ResourceCategory& category, const LinkOptions& options, LinkObserver& observer,
                 RunState state)
        : fs_(fs), source_(source), targets_(targets), category_(category), options_(options),
          observer_(observer), state_(state) {}

    void run() {
        // A link anywhere on the way from the game folder to the category folder is not followed.
        if (auto link = linkOnTheWay(source_)) {
            observer_.onAction(RunAction::SkipLink, *link, 0);
            return;
        }
        std::optional<FolderNames> names = recallSource(std::vector<bool>(targets_.size(), true));
        if (!names) {
            auto top = fs_.list(sourceFolder(), category_.mask);
            if (!top) return;  // missing or nothing matches: no target folder for this category
            names.emplace(fs_, targets_.size());
            names->readSource(*top);
        }
        std::vector<bool> usable(targets_.size(), true);
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (auto link = linkOnTheWay(targets_[t])) {
                observer_.onAction(RunAction::SkipLink, *link, 0);
                usable[t] = false;
            }
        }
        if (!names->recalled()) {
            createTargetFolders(usable);
            indexTargets(*names, usable);
        }
        levels_.push_back({std::move(*names), 0, std::move(usable)});

        DirEntry entry;
        while (!levels_.empty() && !state_.stop && !stopRequested()) {
            Level& level = levels_.back();
            if (level.next == level.names.size()) {
                leaveLevel();
                continue;
            }
            const std::size_t i = level.next++;
            level.names.entryAt(i, entry);
            if (!level.names.allSafe() && !isSafeName(entry.name)) {
                observer_.onAction(RunAction::SkipName, sourceFolder() + "\\" + entry.name, 0);
            } else if (entry.isLink) {
                observer_.onAction(RunAction::SkipLink, sourceFolder() + "\\" + entry.name, 0);
            } else if (entry.isDirectory) {
                if (!category_.topLevelOnly) enterFolder(entry.name, i);
            } else {
                processFile(entry, i);
            }
        }
    }

private:
    bool stopRequested() const { return options_.stopRequest && options_.stopRequest->load(); }

    // A name of the current level, as target `t` holds name `i`.
    struct NameInLevel {
        std::size_t t, i;
    };

    struct Level {
        FolderNames names;            // empty when the folder could not be listed
        std::size_t appendedLength;   // what entering added to the relative path
        std::vector<bool> usable;     // per target: false below a link in that target
        std::size_t next = 0;         // the entry to walk next
    };

    Path sourceFolder() const { return source_ + "\\" + category_.subfolder + relative_; }
    Path targetFolder(const Path& target) const { return target + "\\" + category_.subfolder + relative_; }

    void fail(FsOp op, const Path& path, const FsStatus& status) {
        observer_.onFailure({op, path, status.nativeError});
    }

    // The first folder on the way from `game` down to this category's folder that is a link.
    std::optional<Path> linkOnTheWay(const Path& game) {
        std::string_view subfolder = category_.subfolder;
        for (std::size_t end = 0; end != std::string_view::npos;) {
            end = subfolder.find('\\', end + 1);
            const Path folder = game + "\\" + std::string(subfolder.substr(0, end));
            auto identity = fs_.identify(folder);
            if (!identity) return std::nullopt;  // missing: nothing below it is walked or made
            if (identity->isLink) return folder;
        }
        return std::nullopt;
    }

    void createTargetFolders(const std::vector<bool>& usable) {
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (!usable[t]) continue;
            Path folder = targetFolder(targets_[t]);
            if (fs_.folderExists(folder)) continue;
            changing(folder);
            FsStatus status = fs_.createFolder(folder);
            if (status.ok()) {
                observer_.onAction(RunAction::CreateFolder, folder, 0);
            } else {
                fail(FsOp::CreateFolder, folder, status);
            }
        }
    }

    // One listing per target folder instead of one query per name: on Windows a query opens the
    // file, while a listing brings the identities of a whole folder in a few calls.
    void indexTargets(FolderNames& names, const std::vector<bool>& usable) {
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (!usable[t]) continue;
            if (knownInStep(names, t)) continue;
            auto listing = fs_.list(targetFolder(targets_[t]), category_.mask);
            if (!listing) continue;
            names.startTarget(t);
            DirEntry entry;
            bool complete = true;
            while (listing->next(entry)) {
                // A stray is removed where it is first seen, while its file surely has another
                // name: later in the run that name may be replaced.
                if (!entry.isDirectory && !entry.isLink && isReservedName(entry.name)) {
                    SourceFile stray(fs_, targetFolder(targets_[t]) + "\\" + entry.name);
                    removeStray(stray, /*quiet=*/true);
                    names.noteTargetReserved(t);
                    continue;
                }
                if (!entry.isDirectory && !entry.isLink && !entry.identity && entry.listedIndex == 0) {
                    complete = false;  // this listing cannot tell identities: ask per name
                    continue;
                }
                if (complete) names.noteTarget(t, entry);
            }
            if (!complete) names.forgetTarget(t);
        }
        names.finishTargets();
        rememberInStep(names);
    }

    // The two passes of a run read the first game folder's folders as a target once per other
    // folder, and then as sources against every other folder, which the first pass read already.
    // A target folder found in step with its source is remembered with the print of its listing.
    // It is not read again while this run has not changed it and the next source folder has that
    // very print; and when it comes back as a source with that print, the folder it was in step
    // with is not read again either. Listings are hints: acts still rest on fresh queries.
    void rememberInStep(const FolderNames& names) {
        if (names.recalled() || !names.plain() || (options_.deleteZtmp && names.holdsZtmp())) return;
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (names.comparable(t)) {
                state_.inStep.byFolder[targetFolder(targets_[t])].push_back(
                    {source_, names.targetPrint(t), names.sourcePrint(), names.differences(t),
                     names.targetFolders(t), names.targetPlainAsSource(t, options_.deleteZtmp)});
            }
        }
    }

    static DirEntry recalledEntry(const std::string& name, bool isDirectory) {
        DirEntry entry;
        entry.name = name;
        entry.isDirectory = isDirectory;
        return entry;
    }

    // A source folder this run saw as a target against the folder of the same place in every
    // target, and has not changed since, holds what those folders hold but for the remembered
    // differences: the walk needs only its folders and the names that differ, and reads neither it
    // nor the targets. The second pass of a run would otherwise read the first game folder's
    // folders once more.
    std::optional<FolderNames> recallSource(const std::vector<bool>& usable) {
        const auto& byFolder = state_.inStep.byFolder;
        if (byFolder.empty()) return std::nullopt;
        const auto it = byFolder.find(sourceFolder());
        if (it == byFolder.end()) return std::nullopt;
        std::vector<const ResourceLinker::InStepMemory::Seen*> seenBy(targets_.size(), nullptr);
        const ResourceLinker::InStepMemory::Seen* first = nullptr;
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (!usable[t]) continue;
            for (const auto& seen : it->second) {
                if (seen.game == targets_[t] && seen.targetPlain) seenBy[t] = &seen;
            }
            // Every record of one folder is of one listing of it: the run has not changed it since.
            if (!seenBy[t] || (first && seenBy[t]->targetPrint != first->targetPrint)) return std::nullopt;
            if (!first) first = seenBy[t];
        }
        if (!first) return std::nullopt;

        std::vector<DirEntry> entries;
        std::unordered_set<std::string> listed;
        for (const std::string& folder : first->targetFolders) {
            if (listed.insert(folder).second) entries.push_back(recalledEntry(folder, true));
        }
        for (const auto* seen : seenBy) {
            if (!seen) continue;
            for (const auto& difference : seen->differences) {
                if (listed.insert(difference.targetName).second) {
                    entries.push_back(recalledEntry(difference.targetName, false));
                }
            }
        }
        FolderNames names(fs_, targets_.size());
        names.recall(entries);
        if (!names.plain()) return std::nullopt;
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (seenBy[t]) names.assume(t, *seenBy[t], /*namesWereTheSource=*/false);
        }
        names.finishTargets();
        return names;
    }

    // Whether target `t`'s folder is known from what was seen of it, and then takes it as seen.
    bool knownInStep(FolderNames& names, std::size_t t) const {
        const auto& byFolder = state_.inStep.byFolder;
        if (byFolder.empty()) return false;
        // Seen as a target against a source folder that held the very files this one holds, and
        // unchanged by the run since.
        if (auto it = byFolder.find(targetFolder(targets_[t])); it != byFolder.end()) {
            for (const auto& seen : it->second) {
                if (seen.sourcePrint == names.sourcePrint()) {
                    names.assume(t, seen, /*namesWereTheSource=*/true);
                    return true;
                }
            }
        }
        // This source folder was seen as a target against target `t`'s folder, and is unchanged.
        if (auto it = byFolder.find(sourceFolder()); it != byFolder.end()) {
            for (const auto& seen : it->second) {
                if (seen.game == targets_[t] && seen.targetPrint == names.sourcePrint()) {
                    names.assume(t, seen, /*namesWereTheSource=*/false);
                    return true;
                }
            }
        }
        return false;
    }

    // Two files of one name found of different sizes, where the listings could not tell sizes: what
    // the run remembers of the target folder takes them, so that the name is not asked again when
    // the folder comes back in step (leaving a file alone needs no fresh query; acting does).
    void rememberSizes(NameInLevel name, std::uint64_t targetSize, std::uint64_t sourceSize) {
        const FolderNames& names = levels_.back().names;
        const auto at = names.differenceAt(name.t, name.i);
        if (!at) return;
        const auto it = state_.inStep.byFolder.find(targetFolder(targets_[name.t]));
        if (it == state_.inStep.byFolder.end()) return;
        const std::string spelling = names.targetSpelling(name.t, name.i);
        for (auto& seen : it->second) {
            if (seen.game != source_ || seen.sourcePrint != names.sourcePrint() || *at >= seen.differences.size()) continue;
            auto& difference = seen.differences[*at];
            if (difference.targetName != spelling) continue;
            difference.targetSize = targetSize;
            difference.sourceSize = sourceSize;
        }
    }

    // Every change of a folder's names goes through here first.
    void changing(const Path& path) {
        if (!state_.inStep.byFolder.empty()) state_.inStep.byFolder.erase(folderOf(path));
    }

    void enterFolder(const std::string& name, std::size_t i) {
        if (static_cast<int>(levels_.size()) >= kMaxWalkLevels) {
            observer_.onAction(RunAction::SkipTooDeep, sourceFolder() + "\\" + name, 0);
            return;
        }
        // Each target takes part below here only where its own folder of that name is no link.
        std::vector<bool> usable = levels_.back().usable;
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (!usable[t]) continue;
            bool link = false;
            if (const FolderNames& parent = levels_.back().names; parent.known(t)) {
                link = parent.held(t, i) == FolderNames::Held::Link;
            } else if (auto identity = fs_.identify(targetFolder(targets_[t]) + "\\" + name)) {
                link = identity->isLink;
            }
            if (link) {
                observer_.onAction(RunAction::SkipLink, targetFolder(targets_[t]) + "\\" + name, 0);
                usable[t] = false;
            }
        }
        relative_ += "\\";
        relative_ += name;
        // Recalled: every target's folder of this place was read as a source in this run.
        if (std::optional<FolderNames> recalled = recallSource(usable)) {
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
        createTargetFolders(usable);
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
            if (!level.names.known(t) || level.names.held(t, i) != FolderNames::Held::SameFile) return false;
        }
        return true;
    }

    // The source file as it is now, asked once per entry, the first time an act needs it.
    class SourceFile {
    public:
        SourceFile(FileSystem& fs, Path path) : fs_(fs), path_(std::move(path)) {}
        const Path& path() const { return path_; }
        // Null when it cannot be asked or is no plain file; `why` tells which.
        FileIdentity* now(FsStatus* why = nullptr) {
            if (!asked_) {
                asked_ = true;
                identity_ = fs_.identify(path_, &why_);
            }
            if (why) *why = why_;
            return identity_ ? &*identity_ : nullptr;
        }

    private:
        FileSystem& fs_;
        Path path_;
        bool asked_ = false;
        FsStatus why_;
        std::optional<FileIdentity> identity_;
    };

    void processFile(const DirEntry& entry, std::size_t i) {
        const bool reserved = isReservedName(entry.name);
        const bool ztmp = !reserved && options_.deleteZtmp && endsWithZtmp(entry.name);
        // Most names of a folder in step end here: no path is made for them.
        const std::uint64_t listedIndex = entry.identity ? entry.identity->index : entry.listedIndex;
        if (!reserved && !ztmp && everyTargetHasFile(i, listedIndex)) return;

        SourceFile source(fs_, sourceFolder() + "\\" + entry.name);
        if (reserved) {
            removeStray(source);
            return;
        }
        if (ztmp) {
            deleteZtmp(source);
            return;
        }

        for (std::size_t t = 0; t < targets_.size() && !state_.stop; ++t) {
            if (!levels_.back().usable[t]) continue;
            if (!linkInto(source, entry, i, t)) return;  // the source itself is unusable
        }
    }

    // A plain file as a source, asked just now; reports why not, once. False when it is not one.
    bool sourceUsable(SourceFile& source) {
        FsStatus why;
        const FileIdentity* now = source.now(&why);
        if (!now) {
            fail(FsOp::Identify, source.path(), why);
            return false;
        }
        if (now->isLink || now->isDirectory) {
            // Wine shows a link to a file as that file in listings; only asking the name tells.
            if (now->isLink) observer_.onAction(RunAction::SkipLink, source.path(), 0);
            return false;
        }
        return true;
    }

    // False when the source turned out unusable and no further target should be tried.
    bool linkInto(SourceFile& source, const DirEntry& entry, std::size_t i, std::size_t t) {
        using Held = FolderNames::Held;
        const Path folder = targetFolder(targets_[t]);
        const FolderNames& names = levels_.back().names;
        if (!names.known(t)) {
            // Nothing is known of this target folder: ask the name.
            return replaceIfSame(source, folder + "\\" + entry.name, folder);
        }
        const Held held = names.held(t, i);
        if (held == Held::Absent) return linkMissing(source, folder + "\\" + entry.name, /*checked=*/false);
        if (held == Held::SameFile) return true;  // one file already
        const Path targetFile = folder + "\\" + names.targetSpelling(t, i);
        switch (held) {
            case Held::Link: observer_.onAction(RunAction::SkipLink, targetFile, 0); return true;
            case Held::Folder: return linkMissing(source, targetFile, false);
            case Held::OtherSize:
                observer_.onAction(RunAction::KeepOtherSize, targetFile, names.targetSize(t, i));
                return true;
            default: return replaceIfSame(source, targetFile, folder, NameInLevel{t, i});
        }
    }

    // A name the target lacks becomes a further name of the source file.
    bool linkMissing(SourceFile& source, const Path& targetFile, bool checked) {
        if (!checked && !sourceUsable(source)) return false;
        FsStatus linked = link(targetFile, source.path());
        if (linked.ok()) {
            observer_.onAction(RunAction::Link, targetFile, source.now()->size);
            return true;
        }
        if (linked.kind == FsStatus::Kind::AlreadyExists && !state_.stop) {
            // Made since the listing, or a folder of that name: ask it as it is now.
            FsStatus why;
            auto target = fs_.identify(targetFile, &why);
            if (target && !target->isDirectory) return replaceIfSame(source, targetFile, folderOf(targetFile));
            if (!target && why.kind == FsStatus::Kind::NotFound) {
                // Taken, yet not there when asked: a link that leads nowhere, which Wine lists not.
                observer_.onAction(RunAction::SkipLink, targetFile, 0);
                return true;
            }
        }
        fail(FsOp::Link, targetFile, linked);
        return true;
    }

    static Path folderOf(const Path& file) { return file.substr(0, file.rfind('\\')); }

    // Every link of the run goes through here: the first one tells whether linking works at all.
    FsStatus link(const Path& newPath, const Path& existing) {
        changing(newPath);
        FsStatus status = fs_.createHardLink(newPath, existing);
        if (!state_.linkTried) {
            state_.linkTried = true;
            if (!status.ok() && cannotLinkHere(status)) {
                Path target;
                for (const auto& candidate : targets_) {
                    if (newPath.starts_with(candidate + "\\")) target = candidate;
                }
                state_.stop = ResourceLinker::Stop{source_, target, status};
            }
        }
        return status;
    }

    // The target file as it is now decides, against the source as it is now.
    // `remembered`: the name as the current level's listings showed it; what is learnt of it may
    // spare a later call of the run asking again.
    bool replaceIfSame(SourceFile& source, const Path& targetFile, const Path& folder,
                       std::optional<NameInLevel> remembered = std::nullopt) {
        FsStatus why;
        auto target = fs_.identify(targetFile, &why);
        if (!target) {
            if (why.kind == FsStatus::Kind::NotFound) return linkMissing(source, targetFile, false);
            fail(FsOp::Identify, targetFile, why);
            return true;
        }
        if (target->isLink) {
            observer_.onAction(RunAction::SkipLink, targetFile, 0);
            return true;
        }
        if (target->isDirectory) return linkMissing(source, targetFile, false);
        if (!sourceUsable(source)) return false;
        switch (decideReplace(*source.now(), *target)) {
            case ReplaceDecision::AlreadyOneFile:
            case ReplaceDecision::NotAFile: return true;
            case ReplaceDecision::KeepOtherSize:
                observer_.onAction(RunAction::KeepOtherSize, targetFile, target->size);
                if (remembered) rememberSizes(*remembered, target->size, source.now()->size);
                return true;
            case ReplaceDecision::Replace: break;
        }
        if (options_.verifyContent && !sameContents(source.path(), targetFile, *target)) return true;
        replace(*source.now(), source.path(), targetFile, folder, *target);
        return true;
    }

    // The guard's question, asked only of a pair about to be replaced. A target that cannot be read
    // through is left alone as well: nothing says it holds the source's bytes.
    bool sameContents(const Path& sourceFile, const Path& targetFile, const FileIdentity& target) {
        const ContentComparison compared = compareContents(fs_, sourceFile, targetFile);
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
        FsStatus why;
        const FileIdentity* now = source.now(&why);
        if (!now) {
            fail(FsOp::Identify, source.path(), why);
            return;
        }
        if (now->isLink || now->isDirectory) {
            if (now->isLink) observer_.onAction(RunAction::SkipLink, source.path(), 0);
            return;
        }
        if (deleteClearingReadOnly(source.path(), *now)) {
            observer_.onAction(RunAction::DeleteZtmp, source.path(), now->size);
        }
    }

    // A temporary name is ours to remove only when it is an extra name of a file that has another
    // name, as the file itself tells: then nothing is lost. Anything else in the reserved form is
    // somebody's file, left alone and never linked.
    // `quiet`: met in a target folder, where what is left alone is told when that folder is walked
    // as a source.
    void removeStray(SourceFile& source, bool quiet = false) {
        FsStatus why;
        const FileIdentity* now = source.now(&why);
        if (!now) {
            if (!quiet) fail(FsOp::Identify, source.path(), why);
            return;
        }
        if (now->isLink || now->isDirectory || now->linkCount < 2) {
            if (!quiet) observer_.onAction(now->isLink ? RunAction::SkipLink : RunAction::SkipName, source.path(), 0);
            return;
        }
        if (deleteClearingReadOnly(source.path(), *now)) {
            observer_.onAction(RunAction::RemoveStray, source.path(), 0);
        }
    }

    bool deleteClearingReadOnly(const Path& path, const FileIdentity& identity) {
        changing(path);
        FsStatus status = fs_.removeFile(path);
        if (!status.ok() && identity.readOnly) {
            if (FsStatus cleared = fs_.clearReadOnly(path, identity); !cleared.ok()) {
                fail(FsOp::SetAttributes, path, cleared);
            }
            status = fs_.removeFile(path);
        }
        if (!status.ok()) fail(FsOp::Delete, path, status);
        return status.ok();
    }

    // The target is never deleted before its replacement exists: the link is made under a
    // temporary name beside it and renamed over it in one step, so a failed link or a killed
    // process leaves the target's own data in place.
    void replace(FileIdentity& source, const Path& sourceFile, const Path& targetFile, const Path& folder,
                 const FileIdentity& target) {
        Attempt attempt = attemptReplace(source, sourceFile, targetFile, folder, target);
        // Windows refuses to replace a read-only file, to link one, and to delete any name of one
        // (a temporary name of a read-only source among them): clear the bits and try once more.
        // Any other failure stays a failure.
        if (attempt.outcome == Outcome::Failed && (source.readOnly || target.readOnly) && !state_.stop) {
            if (source.readOnly) {
                if (fs_.clearReadOnly(sourceFile, source).ok()) source.readOnly = false;
            }
            if (target.readOnly) {
                if (FsStatus cleared = fs_.clearReadOnly(targetFile, target); !cleared.ok()) {
                    fail(FsOp::SetAttributes, targetFile, cleared);
                }
            }
            if (!attempt.leftTemporary.empty()) removeTemporary(attempt.leftTemporary);
            attempt = attemptReplace(source, sourceFile, targetFile, folder, target);
        }
        if (attempt.outcome == Outcome::Failed) fail(attempt.op, attempt.path, attempt.status);
        if (!attempt.leftTemporary.empty()) removeTemporary(attempt.leftTemporary);
    }

    enum class Outcome { Replaced, LeftAlone, Failed };
    struct Attempt {
        Outcome outcome;
        FsOp op;
        Path path;
        FsStatus status;
        Path leftTemporary;  // a temporary name that could not be removed yet
        static Attempt ended(Outcome outcome) { return {outcome, FsOp::Link, {}, {}, {}}; }
    };

    // `seen`: the target as it was decided on (and, with the guard, compared).
    Attempt attemptReplace(const FileIdentity& source, const Path& sourceFile, const Path& targetFile,
                           const Path& folder, const FileIdentity& seen) {
        const Path tempFile = folder + "\\" + makeTempName();
        FsStatus linked = link(tempFile, sourceFile);
        if (!linked.ok()) return {Outcome::Failed, FsOp::Link, tempFile, linked, {}};
        // With the guard, the bytes linked must be the bytes compared: the source too must still be
        // the file that was read, not one saved under its name meanwhile.
        if (options_.verifyContent) {
            if (auto linkedTo = fs_.identify(tempFile); !linkedTo || !linkedTo->sameFileAs(source)) {
                Attempt ended = Attempt::ended(Outcome::LeftAlone);
                if (!fs_.removeFile(tempFile).ok()) ended.leftTemporary = tempFile;
                return ended;
            }
        }

        // The target may have changed since it was measured; only the same-sized separate file
        // that was seen is replaced, not another put under its name meanwhile.
        FsStatus why;
        auto now = fs_.identify(targetFile, &why);
        if (!now || decideReplace(source, *now) != ReplaceDecision::Replace || !now->sameFileAs(seen)) {
            Attempt ended = Attempt::ended(Outcome::LeftAlone);
            if (!now && why.kind != FsStatus::Kind::NotFound) ended = {Outcome::Failed, FsOp::Identify, targetFile, why, {}};
            if (!fs_.removeFile(tempFile).ok()) ended.leftTemporary = tempFile;
            return ended;
        }
        changing(targetFile);
        FsStatus renamed = fs_.replaceFile(tempFile, targetFile);
        if (!renamed.ok()) {
            Attempt failed{Outcome::Failed, FsOp::Rename, targetFile, renamed, {}};
            if (!fs_.removeFile(tempFile).ok()) failed.leftTemporary = tempFile;
            return failed;
        }
        // POSIX renames one name of a file over another name of the same file by doing nothing;
        // that happens when another run made the target a name of the source meanwhile. The
        // temporary name must go all the same, and the replacement was not ours.
        if (auto left = fs_.identify(tempFile); left && !left->isDirectory && !left->isLink) {
            removeTemporary(tempFile);
            return Attempt::ended(Outcome::LeftAlone);
        }
        observer_.onAction(RunAction::Replace, targetFile, source.size);
        if (now->linkCount == 1) observer_.onReclaimed(now->size);
        return Attempt::ended(Outcome::Replaced);
    }

    void removeTemporary(const Path& tempFile) {
        changing(tempFile);
        if (FsStatus removed = fs_.removeFile(tempFile); !removed.ok() && removed.kind != FsStatus::Kind::NotFound) {
            fail(FsOp::Delete, tempFile, removed);
        }
    }

    FileSystem& fs_;
    const Path& source_;
    const std::vector<Path>& targets_;
    const ResourceCategory& category_;
    const LinkOptions& options_;
    LinkObserver& observer_;
    RunState state_;
    std::string relative_;
    std::vector<Level> levels_;
};

}  // namespace

void ResourceLinker::link(const Path& source, const std::vector<Path>& targets,
                          const std::function<void()>& stepProgress) {
    if (!inStep_) inStep_ = std::make_shared<InStepMemory>();
    walk(source, targets, stepProgress);
    // What was seen in step with these folders' folders may be so no longer: they were targets.
    for (auto& [folder, seen] : inStep_->byFolder) {
        std::erase_if(seen, [&](const InStepMemory::Seen& s) {
            return std::find(targets.begin(), targets.end(), s.game) != targets.end();
        });
    }
}

void ResourceLinker::walk(const Path& source, const std::vector<Path>& targets,
                          const std::function<void()>& stepProgress) {
    for (const auto& category : kResourceCategories) {
        if (stop_ || stopRequested()) return;
        observer_.onCategoryStart(source, category);
        CategoryWalk(fs_, source, targets, category, options_, observer_, RunState{linkTried_, stop_, *inStep_}).run();
        if (stop_ || stopRequested()) return;
        if (stepProgress) stepProgress();
    }
}

void LinkResources(FileSystem& fs, const Path& source, const std::vector<Path>& targets,
                   const LinkOptions& options, LinkObserver& observer,
                   const std::function<void()>& stepProgress) {
    ResourceLinker(fs, options, observer).link(source, targets, stepProgress);
}

}  // namespace tandemir
