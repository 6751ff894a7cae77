#include "engine/game/Detach.h"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

#include "base/RussianNumbers.h"
#include "engine/fs/GameFolders.h"
#include "engine/game/GameWalk.h"
#include "engine/link/FolderChecks.h"
#include "engine/link/Leftovers.h"
#include "engine/link/MarkedFolders.h"
#include "engine/link/NameRules.h"
#include "engine/link/Replacement.h"

namespace tandemir {

std::string detachGameRunningMessage() { return "Из папки игры запущена игра или сервер. Закройте их и повторите отделение игры!"; }

const char* const kDetachFolderMissingMessage = "Папка игры не существует!";
const char* const kDetachFolderInUseMessage = "Папка игры сейчас занята другим запуском Тандемира!";
const char* const kDetachNoRightsMessage = "Нет прав на изменение папки игры.";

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
std::optional<FileIdentity> identityOf(GameFolders& fs, const Path& path, const DirEntry& entry, FsStatus* why) {
    if (entry.identity && entry.identity->linkCount != 0) return entry.identity;
    return fs.identify(path, why);
}

bool sharedPlainFile(const FileIdentity& identity) {
    return !identity.isDirectory && !identity.isLink && identity.linkCount >= 2;
}

// What a copy takes on disk: whole allocation units, and a file record of its own (NTFS gives each
// file one of 1 KiB; a small file may live in it, but the margin never asks too little). `unit` 0:
// the volume could not tell it, and the bytes themselves count.
std::uint64_t bytesOnDiskOf(std::uint64_t size, std::uint32_t unit) {
    if (unit == 0) return size;
    constexpr std::uint64_t kFileRecord = 1024;
    return (size + unit - 1) / unit * unit + kFileRecord;
}

// First pass: what would be copied, before anything changes.
class Planner final : public GameFolderVisitor {
public:
    // `unit`: the volume's allocation unit (0 where it cannot be told: then the bytes themselves).
    Planner(GameFolders& fs, DetachResult& result, DetachObserver& observer, bool listEach, std::uint32_t unit)
        : fs_(fs), result_(result), observer_(observer), listEach_(listEach), unit_(unit) {}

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
            result_.bytesNeeded += onDisk(identity->size);
            if (listEach_) observer_.onCopy(path, identity->size);
        }
    }

private:
    std::uint64_t onDisk(std::uint64_t size) const { return bytesOnDiskOf(size, unit_); }

    GameFolders& fs_;
    DetachResult& result_;
    DetachObserver& observer_;
    bool listEach_;
    std::uint32_t unit_;
};

// Second pass: each shared file gets its copy, made under a copy name beside it, checked, and put
// in place of the shared name only while that name is still the file copied.
class Copier final : public GameFolderVisitor {
public:
    Copier(GameFolders& fs, DetachResult& result, DetachObserver& observer, std::uint32_t unit)
        : fs_(fs), result_(result), observer_(observer), unit_(unit), block_(kCopyBlock) {}

    void onFolder(const Path& folder, const std::vector<DirEntry>& files,
                  const std::vector<std::string>& reserved) override {
        // What an interrupted act left is dealt with first, by the rule every command keeps.
        if (!reserved.empty()) cleanLeftovers(fs_, folder, reserved, observer_, /*quiet=*/false);
        for (const DirEntry& entry : files) copyIfShared(folder, entry);
    }

    // Names a copy's act could not take away, tried once more at the end.
    void finish() { left_.retry(fs_, observer_); }

private:
    void fail(FsOp op, const Path& path, const FsStatus& status) { observer_.onFailure({op, path, status.nativeError}); }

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
        const Path copy = nameIn(folder, makeCopyName(entry.name, fs_.nameKey(entry.name), source->index));
        const auto made = writeCopy(path, *source, copy);
        if (!made) return;
        const CheckedReplacement replaced = replaceChecked(fs_, copy, *made, path, *source, left_);
        // The copy may have stood under the game's name for a moment, and been written to through it:
        // it goes only unchanged since made.
        if (replaced.fromStands) left_.remove(fs_, copy, *made, Proof::Unchanged);
        switch (replaced.result) {
            case CheckedReplacement::Result::Replaced:
                ++result_.filesCopied;
                result_.bytesCopied += source->size;
                result_.bytesOnDisk += bytesOnDiskOf(source->size, unit_);
                observer_.onCopy(path, source->size);
                return;
            case CheckedReplacement::Result::NotChecked:
                // Saved or replaced under its name since it was asked: whatever stands there now is
                // left as it is, and the copy of the old file goes.
                return;
            case CheckedReplacement::Result::Failed:
                fail(FsOp::Rename, replaced.keptAside.empty() ? path : replaced.keptAside, replaced.status);
                return;
        }
    }

    // The bytes of `path` into a new file at `copy`, with its times and attributes: the copy as made,
    // once it holds exactly the size the file had when asked. A copy that fails is taken away; its
    // failure names the game's own file, the one a player knows.
    std::optional<FileIdentity> writeCopy(const Path& path, const FileIdentity& source, const Path& copy) {
        bool created = false;
        const auto made = write(path, source, copy, created);
        if (!made && created) {
            if (const auto partial = fs_.identify(copy)) left_.remove(fs_, copy, *partial);
        }
        return made;
    }

    std::optional<FileIdentity> write(const Path& path, const FileIdentity& source, const Path& copy, bool& created) {
        FsStatus why;
        auto reader = fs_.openForReading(path, &why);
        if (!reader) {
            fail(FsOp::Read, path, why);
            return std::nullopt;
        }
        // Saved over since it was asked: what stands there now is left as it is.
        if (reader->fileIndex() != source.index) return std::nullopt;
        auto writer = fs_.createNewFile(copy, &why);
        if (!writer) {
            fail(FsOp::Write, path, why);
            return std::nullopt;
        }
        created = true;
        std::uint64_t total = 0;
        for (;;) {
            std::size_t got = 0;
            if (FsStatus read = reader->read(block_, got); !read.ok()) {
                fail(FsOp::Read, path, read);
                return std::nullopt;
            }
            if (got == 0) break;
            total += got;
            // Written to since it was asked: a copy of another size is no copy of the file checked.
            if (total > source.size) break;
            if (FsStatus written = writer->write(std::span<const char>(block_.data(), got)); !written.ok()) {
                fail(FsOp::Write, path, written);
                return std::nullopt;
            }
        }
        if (total != source.size) {
            fail(FsOp::Read, path, FsStatus::failure(FsStatus::Kind::Other));
            return std::nullopt;
        }
        if (FsStatus finished = writer->finish(reader->times(), source); !finished.ok()) {
            fail(FsOp::SetAttributes, path, finished);
            return std::nullopt;
        }
        auto made = fs_.identify(copy);
        if (!made || made->isLink || made->size != source.size || made->linkCount > 1) return std::nullopt;
        return made;
    }

    GameFolders& fs_;
    DetachResult& result_;
    DetachObserver& observer_;
    std::uint32_t unit_;
    std::vector<char> block_;
    NamesLeft left_;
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
    const StartChecks checks{.lock = true, .runningPrograms = options.runningPrograms, .folderRights = options.folderRights};
    auto opening = openMarkedFolders(fs, numbered({folder}), checks);
    if (const auto* refused = std::get_if<FolderRefusal>(&opening)) {
        using Kind = FolderRefusal::Kind;
        switch (refused->kind) {
            case Kind::InUse: return refuse(kDetachFolderInUseMessage);
            case Kind::NotLockable: return refuse("Папка игры недоступна: " + systemErrorText(refused->nativeError));
            case Kind::GameRunning: return refuse(detachGameRunningMessage());
            case Kind::NoRights:
                result.message = kDetachNoRightsMessage;
                messages.showNeedsAdministrator(result.message);
                return result;
            default: return refuse(kDetachFolderMissingMessage);
        }
    }
    // Every check, the lock and every act are made through the folder opened once.
    const OpenedFolders& opened = std::get<OpenedFolders>(opening);
    GameFolders& games = *opened.games;
    const Path& resolved = opened.folders.front().resolved;

    // Plan: count, and in a dry run list, every file to copy; the walk's skips and failures are told
    // by the pass that acts, or by this one when nothing will act.
    Tally tally(observer, result);
    Silent silent;
    const int passes = options.dryRun ? 1 : 2;
    progress.setProgress(static_cast<int>(kResourceCategories.size()) * passes, 0);
    const UnlockOnReturn unlockOnReturn(progress);

    PlaceSteps planSteps(options.dryRun ? static_cast<DetachObserver&>(tally) : silent, progress);
    // Asked first for its allocation unit; a volume that cannot say is not asked again.
    FsStatus why;
    const auto volume = games.freeSpace(0, &why);
    Planner planner(games, result, planSteps, options.dryRun, volume ? volume->unitBytes : 0);
    walkGameFolder(games, resolved, planner, planSteps, options.stopRequest);
    progress.stepProgress();
    if (options.stopRequest && options.stopRequest->load()) {
        result.outcome = SyncOutcome::Stopped;
        return result;
    }
    if (auto free = volume ? games.freeSpace(0, &why) : std::nullopt) {
        result.freeBytes = free->freeBytes;
        if (result.bytesNeeded > free->freeBytes) return refuse(notEnoughSpaceMessage(result.bytesNeeded, free->freeBytes));
    } else if (result.bytesNeeded > 0) {
        return refuse("Не удалось узнать свободное место на диске: " + systemErrorText(why.nativeError));
    }
    if (!options.dryRun) {
        PlaceSteps copySteps(tally, progress);
        Copier copier(games, result, copySteps, volume ? volume->unitBytes : 0);
        walkGameFolder(games, resolved, copier, copySteps, options.stopRequest);
        copier.finish();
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
