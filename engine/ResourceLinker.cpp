#include "ResourceLinker.h"

#include <atomic>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <utility>

#include "ContentCompare.h"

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

bool endsWithZtmp(std::string_view name) {
    // Byte comparison, case-sensitive: "X.ZTMP" is an ordinary resource.
    return name.ends_with(".ztmp");
}

bool cannotLinkHere(const FsStatus& status) {
    return status.kind == FsStatus::Kind::NotSameDevice || status.kind == FsStatus::Kind::NotSupported;
}

// What lasts across the categories and sources of one run.
struct RunState {
    bool& linkTried;
    std::optional<ResourceLinker::Stop>& stop;
};

// Walks one category of one source folder, depth first, one open listing per level.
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
        auto top = fs_.list(sourceFolder(), category_.mask);
        if (!top) return;  // missing or nothing matches: no target folder for this category
        std::vector<bool> usable(targets_.size(), true);
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (auto link = linkOnTheWay(targets_[t])) {
                observer_.onAction(RunAction::SkipLink, *link, 0);
                usable[t] = false;
            }
        }
        createTargetFolders(usable);
        levels_.push_back({std::move(top), 0, indexTargets(usable), std::move(usable)});

        DirEntry entry;
        while (!levels_.empty() && !state_.stop && !stopRequested()) {
            if (!levels_.back().listing || !levels_.back().listing->next(entry)) {
                leaveLevel();
                continue;
            }
            if (!isSafeName(entry.name)) {
                observer_.onAction(RunAction::SkipName, sourceFolder() + "\\" + entry.name, 0);
            } else if (entry.isLink) {
                observer_.onAction(RunAction::SkipLink, sourceFolder() + "\\" + entry.name, 0);
            } else if (entry.isDirectory) {
                if (!category_.topLevelOnly) enterFolder(entry.name);
            } else {
                processFile(entry);
            }
        }
    }

private:
    bool stopRequested() const { return options_.stopRequest && options_.stopRequest->load(); }

    // What one target folder held when the walk entered the matching source folder, by name key.
    // A hint only: a name it lacks is linked straight away, and if the link then finds the name
    // taken (a name made since), the target is asked properly.
    struct KnownName {
        std::string name;  // as the target spells it
        bool isDirectory = false;
        bool isLink = false;
        std::uint64_t index = 0;               // for files
        std::optional<FileIdentity> identity;  // when the listing told everything
    };
    using NameIndex = std::unordered_map<std::string, KnownName>;

    struct Level {
        std::unique_ptr<DirListing> listing;  // null when the folder could not be listed
        std::size_t appendedLength;           // what entering added to the relative path
        std::vector<std::optional<NameIndex>> targetNames;  // per target; empty when unknown
        std::vector<bool> usable;             // per target: false below a link in that target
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
    std::vector<std::optional<NameIndex>> indexTargets(const std::vector<bool>& usable) {
        std::vector<std::optional<NameIndex>> indexes(targets_.size());
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (!usable[t]) continue;
            auto listing = fs_.list(targetFolder(targets_[t]), category_.mask);
            if (!listing) continue;
            NameIndex names;
            DirEntry entry;
            bool complete = true;
            while (listing->next(entry)) {
                // A stray is removed where it is first seen, while its file surely has another
                // name: later in the run that name may be replaced.
                if (!entry.isDirectory && !entry.isLink && isReservedName(entry.name)) {
                    SourceFile stray(fs_, targetFolder(targets_[t]) + "\\" + entry.name);
                    removeStray(stray, /*quiet=*/true);
                    continue;
                }
                KnownName known{entry.name, entry.isDirectory, entry.isLink, 0, std::nullopt};
                if (!entry.isDirectory && !entry.isLink) {
                    if (entry.identity) {
                        known.index = entry.identity->index;
                        known.identity = entry.identity;
                    } else if (entry.listedIndex != 0) {
                        known.index = entry.listedIndex;
                    } else {
                        complete = false;  // this listing cannot tell identities: ask per name
                        continue;
                    }
                }
                names.emplace(fs_.nameKey(entry.name), std::move(known));
            }
            if (complete) indexes[t] = std::move(names);
        }
        return indexes;
    }

    const KnownName* known(std::size_t t, const std::string& name) const {
        const auto& targetNames = levels_.back().targetNames;
        if (t >= targetNames.size() || !targetNames[t]) return nullptr;
        auto it = targetNames[t]->find(fs_.nameKey(name));
        return it == targetNames[t]->end() ? nullptr : &it->second;
    }

    void enterFolder(const std::string& name) {
        if (static_cast<int>(levels_.size()) >= kMaxWalkLevels) {
            observer_.onAction(RunAction::SkipTooDeep, sourceFolder() + "\\" + name, 0);
            return;
        }
        // Each target takes part below here only where its own folder of that name is no link.
        std::vector<bool> usable = levels_.back().usable;
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (!usable[t]) continue;
            bool link = false;
            if (const auto& targetNames = levels_.back().targetNames; t < targetNames.size() && targetNames[t]) {
                const KnownName* entry = known(t, name);
                link = entry && entry->isLink;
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
        FsStatus why;
        auto listing = fs_.list(sourceFolder(), category_.mask, &why);
        if (!listing) fail(FsOp::List, sourceFolder(), why);
        // Target folders are made on entering, so empty and unlistable folders appear too.
        createTargetFolders(usable);
        std::vector<std::optional<NameIndex>> targetNames;
        if (listing) targetNames = indexTargets(usable);
        levels_.push_back({std::move(listing), name.size() + 1, std::move(targetNames), std::move(usable)});
    }

    void leaveLevel() {
        relative_.resize(relative_.size() - levels_.back().appendedLength);
        levels_.pop_back();
    }

    // True when every target already holds this very file under the name: nothing to do, and
    // nothing needs to be asked. Known only from the listings' file indexes.
    bool everyTargetHasFile(const std::string& name, std::uint64_t index) const {
        if (index == 0) return false;
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (!levels_.back().usable[t]) continue;
            const KnownName* entry = known(t, name);
            if (!entry || entry->isDirectory || entry->isLink || entry->index != index) return false;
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

    void processFile(const DirEntry& entry) {
        SourceFile source(fs_, sourceFolder() + "\\" + entry.name);
        if (isReservedName(entry.name)) {
            removeStray(source);
            return;
        }
        if (options_.deleteZtmp && endsWithZtmp(entry.name)) {
            deleteZtmp(source);
            return;
        }
        const std::uint64_t listedIndex = entry.identity ? entry.identity->index : entry.listedIndex;
        if (everyTargetHasFile(entry.name, listedIndex)) return;

        for (std::size_t t = 0; t < targets_.size() && !state_.stop; ++t) {
            if (!levels_.back().usable[t]) continue;
            if (!linkInto(source, entry, t)) return;  // the source itself is unusable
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
    bool linkInto(SourceFile& source, const DirEntry& entry, std::size_t t) {
        const Path folder = targetFolder(targets_[t]);
        const KnownName* listed = known(t, entry.name);
        const bool indexed = levels_.back().targetNames.size() > t && levels_.back().targetNames[t].has_value();
        if (indexed && !listed) return linkMissing(source, folder + "\\" + entry.name, /*checked=*/false);
        if (listed) {
            const Path targetFile = folder + "\\" + listed->name;
            if (listed->isLink) {
                observer_.onAction(RunAction::SkipLink, targetFile, 0);
                return true;
            }
            if (listed->isDirectory) return linkMissing(source, targetFile, false);
            const std::uint64_t sourceIndex = entry.identity ? entry.identity->index : entry.listedIndex;
            if (sourceIndex != 0 && listed->index == sourceIndex) return true;  // one file already
            if (entry.identity && listed->identity) {
                // Both sizes are known from the listings: a size that differs there needs no act.
                if (decideReplace(*entry.identity, *listed->identity) == ReplaceDecision::KeepOtherSize) {
                    observer_.onAction(RunAction::KeepOtherSize, targetFile, listed->identity->size);
                    return true;
                }
            }
            return replaceIfSame(source, targetFile, folder);
        }
        // Nothing is known of this target folder: ask the name.
        return replaceIfSame(source, folder + "\\" + entry.name, folder);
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
    bool replaceIfSame(SourceFile& source, const Path& targetFile, const Path& folder) {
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
    for (const auto& category : kResourceCategories) {
        if (stop_ || stopRequested()) return;
        observer_.onCategoryStart(source, category);
        CategoryWalk(fs_, source, targets, category, options_, observer_, RunState{linkTried_, stop_}).run();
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
