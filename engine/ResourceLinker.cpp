#include "ResourceLinker.h"

#include <optional>
#include <unordered_map>
#include <utility>

namespace tandemir {

bool isTempName(std::string_view name) { return name.starts_with(kTempPrefix); }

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

// Walks one category of one source folder, depth first, one open listing per level.
class CategoryWalk {
public:
    CategoryWalk(FileSystem& fs, const Path& source, const std::vector<Path>& targets,
                 const ResourceCategory& category, const LinkOptions& options, LinkObserver& observer)
        : fs_(fs), source_(source), targets_(targets), category_(category), options_(options),
          observer_(observer) {}

    void run() {
        auto top = fs_.list(sourceFolder(), category_.mask);
        if (!top) return;  // missing or nothing matches: no target folder for this category
        createTargetFolders();
        levels_.push_back({std::move(top), 0, indexTargets()});

        DirEntry entry;
        while (!levels_.empty()) {
            if (!levels_.back().listing || !levels_.back().listing->next(entry)) {
                leaveLevel();
                continue;
            }
            if (entry.name == "." || entry.name == "..") continue;
            if (entry.isDirectory) {
                if (!category_.topLevelOnly) enterFolder(entry.name);
            } else {
                processFile(entry);
            }
        }
    }

private:
    // What one target folder held when the walk entered the matching source folder, by name.
    // A hint only: a name it lacks is linked straight away, and if the link then finds the name
    // taken (another spelling on a case-insensitive volume, or a name made since), the target is
    // asked properly. A replacement re-checks the target anyway just before it acts.
    struct KnownName {
        bool isDirectory = false;
        std::uint64_t index = 0;               // for files
        std::optional<FileIdentity> identity;  // when the listing told everything
    };
    using NameIndex = std::unordered_map<std::string, KnownName>;

    struct Level {
        std::unique_ptr<DirListing> listing;  // null when the folder could not be listed
        std::size_t appendedLength;           // what entering added to the relative path
        std::vector<std::optional<NameIndex>> targetNames;  // per target; empty when unknown
    };

    Path sourceFolder() const { return source_ + "\\" + category_.subfolder + relative_; }
    Path targetFolder(const Path& target) const { return target + "\\" + category_.subfolder + relative_; }

    void fail(FsOp op, const Path& path, const FsStatus& status) {
        observer_.onFailure({op, path, status.nativeError});
    }

    void createTargetFolders() {
        for (const auto& target : targets_) {
            Path folder = targetFolder(target);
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
    std::vector<std::optional<NameIndex>> indexTargets() {
        std::vector<std::optional<NameIndex>> indexes(targets_.size());
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            auto listing = fs_.list(targetFolder(targets_[t]), category_.mask);
            if (!listing) continue;
            NameIndex names;
            DirEntry entry;
            bool complete = true;
            while (listing->next(entry)) {
                if (entry.isDirectory) {
                    names.emplace(std::move(entry.name), KnownName{true, 0, std::nullopt});
                } else if (entry.identity) {
                    names.emplace(std::move(entry.name), KnownName{false, entry.identity->index, entry.identity});
                } else if (entry.listedIndex != 0) {
                    names.emplace(std::move(entry.name), KnownName{false, entry.listedIndex, std::nullopt});
                } else {
                    complete = false;  // this listing cannot tell identities: ask per name
                    break;
                }
            }
            if (complete) indexes[t] = std::move(names);
        }
        return indexes;
    }

    void enterFolder(const std::string& name) {
        if (static_cast<int>(levels_.size()) >= kMaxWalkLevels) {
            observer_.onAction(RunAction::SkipTooDeep, sourceFolder() + "\\" + name, 0);
            return;
        }
        relative_ += "\\";
        relative_ += name;
        FsStatus why;
        auto listing = fs_.list(sourceFolder(), category_.mask, &why);
        if (!listing) fail(FsOp::List, sourceFolder(), why);
        // Target folders are made on entering, so empty and unlistable folders appear too.
        createTargetFolders();
        std::vector<std::optional<NameIndex>> targetNames;
        if (listing) targetNames = indexTargets();
        levels_.push_back({std::move(listing), name.size() + 1, std::move(targetNames)});
    }

    void leaveLevel() {
        relative_.resize(relative_.size() - levels_.back().appendedLength);
        levels_.pop_back();
    }

    // True when every target already holds this very file under the name: nothing to do, and
    // nothing needs to be asked. Known only from the listings' file indexes.
    bool everyTargetHasFile(const std::string& name, std::uint64_t index) const {
        const auto& targetNames = levels_.back().targetNames;
        if (index == 0 || targetNames.size() != targets_.size()) return false;
        for (const auto& names : targetNames) {
            if (!names) return false;
            auto known = names->find(name);
            if (known == names->end() || known->second.isDirectory || known->second.index != index) return false;
        }
        return true;
    }

    void processFile(const DirEntry& entry) {
        const bool linksAsUsual = !isTempName(entry.name) && !(options_.deleteZtmp && endsWithZtmp(entry.name));
        if (!entry.identity && linksAsUsual && everyTargetHasFile(entry.name, entry.listedIndex)) return;

        Path sourceFile = sourceFolder() + "\\" + entry.name;
        FileIdentity source;
        if (entry.identity) {
            source = *entry.identity;
        } else {
            FsStatus why;
            auto queried = fs_.identify(sourceFile, &why);
            if (!queried) {
                fail(FsOp::Identify, sourceFile, why);
                return;
            }
            source = *queried;
        }

        if (isTempName(entry.name)) {
            removeStray(sourceFile, source);
            return;
        }
        if (options_.deleteZtmp && endsWithZtmp(entry.name)) {
            if (deleteClearingReadOnly(sourceFile, source)) {
                observer_.onAction(RunAction::DeleteZtmp, sourceFile, source.size);
            }
            return;
        }
        const auto& targetNames = levels_.back().targetNames;
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            const NameIndex* names = t < targetNames.size() && targetNames[t] ? &*targetNames[t] : nullptr;
            linkInto(sourceFile, source, targetFolder(targets_[t]), entry.name, names);
        }
    }

    void removeStray(const Path& path, const FileIdentity& identity) {
        // Only ever an extra name of a file that has its own name elsewhere: nothing is lost.
        if (deleteClearingReadOnly(path, identity)) {
            observer_.onAction(RunAction::RemoveStray, path, 0);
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

    void linkInto(const Path& sourceFile, FileIdentity& source, const Path& folder, const std::string& name,
                  const NameIndex* names) {
        Path targetFile = folder + "\\" + name;
        std::optional<FileIdentity> target;
        if (names) {
            if (auto known = names->find(name); known != names->end()) {
                if (known->second.isDirectory) {
                    target = FileIdentity{};
                    target->isDirectory = true;
                } else if (known->second.identity) {
                    target = known->second.identity;
                } else if (known->second.index == source.index) {
                    return;  // already a name of the source file
                }
            } else {
                FsStatus linked = fs_.createHardLink(targetFile, sourceFile);
                if (linked.ok()) {
                    observer_.onAction(RunAction::Link, targetFile, source.size);
                    return;
                }
                if (linked.kind != FsStatus::Kind::AlreadyExists) {
                    fail(FsOp::Link, targetFile, linked);
                    return;
                }
            }
        }
        if (!target) {
            FsStatus why;
            target = fs_.identify(targetFile, &why);
            if (!target) {
                if (why.kind != FsStatus::Kind::NotFound) {
                    fail(FsOp::Identify, targetFile, why);
                    return;
                }
                linkMissing(sourceFile, source, targetFile);
                return;
            }
        }
        if (target->isDirectory) {
            // A folder of that name is not a file: the link attempt fails and the folder stays.
            linkMissing(sourceFile, source, targetFile);
            return;
        }
        if (target->size != source.size) {
            observer_.onAction(RunAction::KeepOtherSize, targetFile, target->size);
            return;
        }
        if (target->index == source.index) return;  // already a name of the source file
        replace(sourceFile, source, folder, name, *target);
    }

    void linkMissing(const Path& sourceFile, const FileIdentity& source, const Path& targetFile) {
        FsStatus status = fs_.createHardLink(targetFile, sourceFile);
        if (status.ok()) {
            observer_.onAction(RunAction::Link, targetFile, source.size);
        } else {
            fail(FsOp::Link, targetFile, status);
        }
    }

    // The target is never deleted before its replacement exists: the link is made under a
    // temporary name beside it and renamed over it in one step, so a failed link or a killed
    // process leaves the target's own data in place.
    void replace(const Path& sourceFile, FileIdentity& source, const Path& folder, const std::string& name,
                 const FileIdentity& target) {
        Path targetFile = folder + "\\" + name;
        Path tempFile = folder + "\\" + std::string(kTempPrefix) + name;

        Attempt first = attemptReplace(sourceFile, source, targetFile, tempFile);
        if (first.outcome == Outcome::Failed) {
            // Windows refuses to replace a read-only file, and to link one that is read-only.
            if (source.readOnly) {
                if (fs_.clearReadOnly(sourceFile, source).ok()) source.readOnly = false;
            }
            if (target.readOnly) {
                if (FsStatus cleared = fs_.clearReadOnly(targetFile, target); !cleared.ok()) {
                    fail(FsOp::SetAttributes, targetFile, cleared);
                }
            }
            first = attemptReplace(sourceFile, source, targetFile, tempFile);
        }
        if (first.outcome == Outcome::Failed) fail(first.op, first.path, first.status);
    }

    enum class Outcome { Replaced, LeftAlone, Failed };
    struct Attempt {
        Outcome outcome;
        FsOp op;
        Path path;
        FsStatus status;
        static Attempt ended(Outcome outcome) { return {outcome, FsOp::Link, {}, {}}; }
    };

    Attempt attemptReplace(const Path& sourceFile, const FileIdentity& source, const Path& targetFile,
                           const Path& tempFile) {
        FsStatus linked = fs_.createHardLink(tempFile, sourceFile);
        if (linked.kind == FsStatus::Kind::AlreadyExists) {
            // A temporary name left by an interrupted run: ours by its reserved prefix.
            fs_.removeFile(tempFile);
            linked = fs_.createHardLink(tempFile, sourceFile);
        }
        if (!linked.ok()) return {Outcome::Failed, FsOp::Link, tempFile, linked};

        // The target may have changed since it was measured; only the same-sized separate file
        // that was seen is replaced.
        FsStatus why;
        auto now = fs_.identify(targetFile, &why);
        if (!now && why.kind != FsStatus::Kind::NotFound) {
            fs_.removeFile(tempFile);
            return {Outcome::Failed, FsOp::Identify, targetFile, why};
        }
        if (!now || now->isDirectory || now->size != source.size || now->index == source.index) {
            fs_.removeFile(tempFile);
            return Attempt::ended(Outcome::LeftAlone);
        }
        FsStatus renamed = fs_.replaceFile(tempFile, targetFile);
        if (!renamed.ok()) {
            fs_.removeFile(tempFile);
            return {Outcome::Failed, FsOp::Rename, targetFile, renamed};
        }
        observer_.onAction(RunAction::Replace, targetFile, source.size);
        if (now->linkCount == 1) observer_.onReclaimed(now->size);
        return Attempt::ended(Outcome::Replaced);
    }

    FileSystem& fs_;
    const Path& source_;
    const std::vector<Path>& targets_;
    const ResourceCategory& category_;
    const LinkOptions& options_;
    LinkObserver& observer_;
    std::string relative_;
    std::vector<Level> levels_;
};

}  // namespace

void LinkResources(FileSystem& fs, const Path& source, const std::vector<Path>& targets,
                   const LinkOptions& options, LinkObserver& observer,
                   const std::function<void()>& stepProgress) {
    for (const auto& category : kResourceCategories) {
        observer.onCategoryStart(source, category);
        CategoryWalk(fs, source, targets, category, options, observer).run();
        if (stepProgress) stepProgress();
    }
}

}  // namespace tandemir
