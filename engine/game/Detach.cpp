#include "engine/game/Detach.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/RussianNumbers.h"
#include "engine/game/GameWalk.h"
#include "engine/link/NameRules.h"

namespace tandemir {

std::string detachGameRunningMessage() { return "Из папки игры запущена игра или сервер. Закройте их и повторите отделение игры!"; }

const char* const kDetachFolderMissingMessage = "Папка игры не существует!";
const char* const kDetachFolderInUseMessage = "Папка игры сейчас занята другим запуском Тандемира!";

std::string notEnoughSpaceMessage(std::uint64_t needed, std::uint64_t free) {
    return "Не хватает места на диске: для отдельных копий нужно " + russianSize(needed) + ", свободно " +
           russianSize(free) + ". Ничего не изменено.";
}

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;

Path nameIn(const Path& folder, const std::string& name) { return folder + "\\" + name; }

// Counts what the work does for its result, and passes everything on.
class Tally final : public DetachObserver {
public:
    Tally(DetachObserver& next, DetachResult& result) : next_(next), result_(result) {}
    void onCategoryStart(const Path& source, const ResourceCategory& category) override {
        next_.onCategoryStart(source, category);
    }
    void onAction(RunAction action, const Path& path, std::uint64_t size) override {
        result_.counts.add(action);
        next_.onAction(action, path, size);
    }
    void onFailure(const RunFailure& failure) override {
        result_.counts.addFailure(failure);
        next_.onFailure(failure);
    }
    void onCopy(const Path& path, std::uint64_t size) override { next_.onCopy(path, size); }
    void onKeptReadOnly(const Path& path, std::uint64_t size) override {
        ++result_.keptReadOnly;
        next_.onKeptReadOnly(path, size);
    }

private:
    DetachObserver& next_;
    DetachResult& result_;
};

// The file behind a listed name, as the file itself tells it when the listing could not.
std::optional<FileIdentity> identityOf(FileSystem& fs, const Path& path, const DirEntry& entry, FsStatus* why) {
    if (entry.identity && entry.identity->linkCount != 0) return entry.identity;
    return fs.identify(path, why);
}

bool sharedPlainFile(const FileIdentity& identity) {
    return !identity.isDirectory && !identity.isLink && identity.linkCount >= 2;
}

// First pass: what would be copied, before anything changes.
class Planner final : public GameFolderVisitor {
public:
    Planner(FileSystem& fs, DetachResult& result, DetachObserver& observer, bool listEach)
        : fs_(fs), result_(result), observer_(observer), listEach_(listEach) {}

    void onFolder(const Path& folder, const std::vector<DirEntry>& files, const std::vector<std::string>&) override {
        for (const DirEntry& entry : files) {
            const Path path = nameIn(folder, entry.name);
            FsStatus why;
            auto identity = identityOf(fs_, path, entry, &why);
            if (!identity) {
                observer_.onFailure({FsOp::Identify, path, why.nativeError});
                continue;
            }
            if (!sharedPlainFile(*identity)) continue;
            if (identity->readOnly) {
                observer_.onKeptReadOnly(path, identity->size);
                continue;
            }
            ++result_.filesToCopy;
            result_.bytesNeeded += identity->size;
            if (listEach_) observer_.onCopy(path, identity->size);
        }
    }

private:
    FileSystem& fs_;
    DetachResult& result_;
    DetachObserver& observer_;
    bool listEach_;
};

// Second pass: each shared file gets its copy, made under a copy name beside it, checked, and put
// in place of the shared name only while that name is still the file copied.
class Copier final : public GameFolderVisitor {
public:
    Copier(FileSystem& fs, DetachResult& result, DetachObserver& observer)
        : fs_(fs), result_(result), observer_(observer), block_(kCopyBlock) {}

    void onFolder(const Path& folder, const std::vector<DirEntry>& files,
                  const std::vector<std::string>& reserved) override {
        removeLeftovers(folder, files, reserved);
        for (const DirEntry& entry : files) copyIfShared(folder, entry);
    }

private:
    void fail(FsOp op, const Path& path, const FsStatus& status) { observer_.onFailure({op, path, status.nativeError}); }

    // What a killed run or an earlier, killed copy left in this folder. A copy whose name still
    // stands is only a copy. One whose name is gone was cut between the shared name being moved
    // aside and the copy being put there: it was checked before that began, and the file moved
    // aside still has its keeper beside it; the copy takes the name. A second name a replacement
    // gave the file it replaced is removed as a run removes it. Copies go first: the keepers tell.
    void removeLeftovers(const Path& folder, const std::vector<DirEntry>& files,
                         const std::vector<std::string>& reserved) {
        if (reserved.empty()) return;
        std::vector<std::pair<std::string, FileIdentity>> copies, others;
        for (const std::string& name : reserved) {
            const Path path = nameIn(folder, name);
            FsStatus why;
            auto now = fs_.identify(path, &why);
            if (!now) {
                if (why.kind != FsStatus::Kind::NotFound) fail(FsOp::Identify, path, why);
                continue;
            }
            if (now->isDirectory || now->isLink) continue;
            (isCopyName(name) ? copies : others).emplace_back(name, *now);
        }
        for (const auto& [name, now] : copies) {
            const Path path = nameIn(folder, name);
            if (now.linkCount < 2 && !copiedNameStands(folder, name, files)) {
                const auto target = copyTargetOf(name);
                const bool kept = std::any_of(others.begin(), others.end(), [&](const auto& other) {
                    return isKeeperName(other.first) && other.second.size == now.size;
                });
                if (target && kept) {
                    if (FsStatus renamed = fs_.renameFile(path, nameIn(folder, *target)); !renamed.ok()) {
                        fail(FsOp::Rename, path, renamed);
                    } else {
                        ++result_.filesCopied;
                        result_.bytesCopied += now.size;
                        observer_.onCopy(nameIn(folder, *target), now.size);
                    }
                } else {
                    // Nothing says where it belongs: it stays, holding the bytes, and is told.
                    fail(FsOp::Rename, path, FsStatus::failure(FsStatus::Kind::NotFound));
                }
                continue;
            }
            if (removeClearingReadOnly(path, now)) observer_.onAction(RunAction::RemoveStray, path, 0);
        }
        for (const auto& [name, now] : others) {
            const Path path = nameIn(folder, name);
            if (!isKeeperName(name) && now.linkCount < 2) {
                observer_.onAction(RunAction::SkipName, path, 0);
                continue;
            }
            if (removeClearingReadOnly(path, now)) observer_.onAction(RunAction::RemoveStray, path, 0);
        }
    }

    bool copiedNameStands(const Path& folder, const std::string& copyName, const std::vector<DirEntry>& files) {
        if (auto target = copyTargetOf(copyName)) {
            FsStatus why;
            return fs_.identify(nameIn(folder, *target), &why) || why.kind != FsStatus::Kind::NotFound;
        }
        return std::any_of(files.begin(), files.end(), [&](const DirEntry& entry) {
            return makeCopyName(entry.name, fs_.nameKey(entry.name)) == copyName;
        });
    }

    bool removeClearingReadOnly(const Path& path, const FileIdentity& identity) {
        FsStatus status = fs_.removeFile(path);
        if (!status.ok() && identity.readOnly && fs_.clearReadOnly(path, identity).ok()) status = fs_.removeFile(path);
        if (!status.ok()) fail(FsOp::Delete, path, status);
        return status.ok();
    }

    void copyIfShared(const Path& folder, const DirEntry& entry) {
        const Path path = nameIn(folder, entry.name);
        FsStatus why;
        // Asked afresh: the copy rests on what the file is now, not on what the listing said.
        auto source = fs_.identify(path, &why);
        if (!source) {
            if (why.kind != FsStatus::Kind::NotFound) fail(FsOp::Identify, path, why);
            return;
        }
        if (source->isLink) {
            observer_.onAction(RunAction::SkipLink, path, 0);
            return;
        }
        if (!sharedPlainFile(*source)) return;
        if (source->readOnly) {
            observer_.onKeptReadOnly(path, source->size);
            return;
        }
        const Path copy = nameIn(folder, makeCopyName(entry.name, fs_.nameKey(entry.name)));
        if (!writeCopy(path, *source, copy)) {
            (void)fs_.removeFile(copy);
            return;
        }
        const CheckedReplacement replaced = fs_.replaceChecked(copy, path, *source);
        for (const Path& name : replaced.notRemoved) {
            if (FsStatus removed = fs_.removeFile(name); !removed.ok() && removed.kind != FsStatus::Kind::NotFound) {
                fail(FsOp::Delete, name, removed);
            }
        }
        switch (replaced.result) {
            case CheckedReplacement::Result::Replaced:
                ++result_.filesCopied;
                result_.bytesCopied += source->size;
                observer_.onCopy(path, source->size);
                return;
            case CheckedReplacement::Result::NotChecked:
                // Saved or replaced under its name since it was asked: whatever stands there now is
                // left as it is, and the copy of the old file goes.
                (void)fs_.removeFile(copy);
                return;
            case CheckedReplacement::Result::Failed:
                if (replaced.notPutBack != copy) (void)fs_.removeFile(copy);
                fail(FsOp::Rename, replaced.notPutBack.empty() ? path : replaced.notPutBack, replaced.status);
                return;
        }
    }

    // The bytes of `path` into a new file at `copy`, with its times and attributes; true once the
    // copy holds exactly the size the file had when asked.
    bool writeCopy(const Path& path, const FileIdentity& source, const Path& copy) {
        FsStatus why;
        auto times = fs_.timesOf(path, &why);
        if (!times) {
            fail(FsOp::Identify, path, why);
            return false;
        }
        auto reader = fs_.openForReading(path, &why);
        if (!reader) {
            fail(FsOp::Read, path, why);
            return false;
        }
        auto writer = fs_.createNewFile(copy, &why);
        if (!writer) {
            fail(FsOp::Write, copy, why);
            return false;
        }
        std::uint64_t total = 0;
        for (;;) {
            std::size_t got = 0;
            if (FsStatus read = reader->read(block_, got); !read.ok()) {
                fail(FsOp::Read, path, read);
                return false;
            }
            if (got == 0) break;
            total += got;
            // Written to since it was asked: a copy of another size is no copy of the file checked.
            if (total > source.size) break;
            if (FsStatus written = writer->write(std::span<const char>(block_.data(), got)); !written.ok()) {
                fail(FsOp::Write, copy, written);
                return false;
            }
        }
        if (total != source.size) {
            fail(FsOp::Read, path, FsStatus::failure(FsStatus::Kind::Other));
            return false;
        }
        if (FsStatus finished = writer->finish(*times, source); !finished.ok()) {
            fail(FsOp::SetAttributes, copy, finished);
            return false;
        }
        auto made = fs_.identify(copy);
        return made && !made->isLink && made->size == source.size && made->linkCount <= 1;
    }

    FileSystem& fs_;
    DetachResult& result_;
    DetachObserver& observer_;
    std::vector<char> block_;
};

// Steps the bar once per resource place.
class PlaceSteps final : public DetachObserver {
public:
    PlaceSteps(DetachObserver& next, SyncProgress& progress) : next_(next), progress_(progress) {}
    void onCategoryStart(const Path& source, const ResourceCategory& category) override {
        if (started_++) progress_.stepProgress();
        next_.onCategoryStart(source, category);
    }
    void onAction(RunAction action, const Path& path, std::uint64_t size) override { next_.onAction(action, path, size); }
    void onFailure(const RunFailure& failure) override { next_.onFailure(failure); }
    void onCopy(const Path& path, std::uint64_t size) override { next_.onCopy(path, size); }
    void onKeptReadOnly(const Path& path, std::uint64_t size) override { next_.onKeptReadOnly(path, size); }

private:
    DetachObserver& next_;
    SyncProgress& progress_;
    int started_ = 0;
};

// Where the work only plans, it tells nothing twice: its own pass is the only one.
class Silent final : public DetachObserver {};

}  // namespace

DetachResult detachGameFolder(const Path& folder, const DetachOptions& options, FileSystem& fs,
                              SyncProgress& progress, SyncMessages& messages, DetachObserver& observer) {
    DetachResult result;
    auto refuse = [&](std::string message) {
        messages.showError(message);
        result.message = std::move(message);
        return result;
    };
    if (!fs.folderExists(folder)) return refuse(kDetachFolderMissingMessage);
    const auto resolved = fs.resolveFolder(folder);
    if (!resolved) return refuse(kDetachFolderMissingMessage);
    FsStatus why;
    const auto lock = fs.lockFolder(*resolved, &why);
    if (!lock) {
        if (why.kind == FsStatus::Kind::InUse) return refuse(kDetachFolderInUseMessage);
        return refuse("Папка игры недоступна: " + systemErrorText(why.nativeError));
    }
    if (options.beforeChanging) {
        if (auto refusal = options.beforeChanging(*resolved)) return refuse(std::move(*refusal));
    }

    // Plan: count, and in a dry run list, every file to copy; the walk's skips and failures are told
    // by the pass that acts, or by this one when nothing will act.
    Tally tally(observer, result);
    Silent silent;
    const int passes = options.dryRun ? 1 : 2;
    progress.setProgress(static_cast<int>(kResourceCategories.size()) * passes, 0);
    progress.lock();
    struct Unlock {
        SyncProgress& progress;
        ~Unlock() { progress.unlock(); }
    } unlock{progress};

    PlaceSteps planSteps(options.dryRun ? static_cast<DetachObserver&>(tally) : silent, progress);
    Planner planner(fs, result, planSteps, options.dryRun);
    walkGameFolder(fs, *resolved, planner, planSteps, options.stopRequest);
    progress.stepProgress();
    if (options.stopRequest && options.stopRequest->load()) {
        result.outcome = SyncOutcome::Stopped;
        return result;
    }
    if (auto free = fs.freeSpace(*resolved, &why)) {
        result.freeBytes = *free;
        if (result.bytesNeeded > *free) return refuse(notEnoughSpaceMessage(result.bytesNeeded, *free));
    } else if (result.bytesNeeded > 0) {
        return refuse("Не удалось узнать свободное место на диске: " + systemErrorText(why.nativeError));
    }
    if (!options.dryRun) {
        // Acts bound to the game folder as a run's are, where this side can bind them.
        const Path roots[] = {*resolved};
        const std::unique_ptr<FileSystem> bound = fs.boundTo(roots);
        FileSystem& acting = bound ? *bound : fs;
        PlaceSteps copySteps(tally, progress);
        Copier copier(acting, result, copySteps);
        walkGameFolder(acting, *resolved, copier, copySteps, options.stopRequest);
        progress.stepProgress();
        if (options.stopRequest && options.stopRequest->load()) {
            result.outcome = SyncOutcome::Stopped;
            return result;
        }
    }
    messages.showDone(result.counts);
    result.outcome = SyncOutcome::Completed;
    result.message = kDoneMessage;
    return result;
}

}  // namespace tandemir
