#include "engine/run/SyncRun.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "engine/fs/GameFolders.h"
#include "engine/fs/PreviewFileSystem.h"
#include "engine/fs/VolumeRules.h"
#include "engine/link/FolderChecks.h"
#include "engine/link/ResourceCategories.h"
#include "engine/link/ResourceLinker.h"
#include "engine/run/OncePerCause.h"
#include "base/Utf8.h"

namespace tandemir {

namespace {

// One checked slot, from its folder text to the root the run opened for it.
struct MarkedFolder {
    int slot;         // 1..9
    Path typed;       // the folder text as the front end handed it over
    Path resolved{};  // its one canonical path, once resolveEach has run; the run opens only this
};
using MarkedFolders = std::vector<MarkedFolder>;
using Refusal = std::optional<std::string>;

// The checks of the folder texts, in the order the run makes them; each refuses with its message or
// lets the run go on.

Refusal allExist(FileSystem& fs, MarkedFolders& folders) {
    for (const auto& folder : folders) {
        if (!fs.folderExists(folder.typed)) return folderMissingMessage(folder.slot);
    }
    return std::nullopt;
}

Refusal atLeastTwo(FileSystem&, MarkedFolders& folders) {
    if (folders.size() < 2) return kTooFewFoldersMessage;
    return std::nullopt;
}

Refusal noTwoTextsAlike(FileSystem&, MarkedFolders& folders) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        for (std::size_t j = 0; j < folders.size(); ++j) {
            if (i != j && folders[i].typed == folders[j].typed) return kSameFoldersMessage;
        }
    }
    return std::nullopt;
}

Refusal sameLeadingCharacters(FileSystem& fs, MarkedFolders& folders) {
    for (std::size_t i = 1; i < folders.size(); ++i) {
        const Path& text = folders[i].typed;
        const Path& before = folders[i - 1].typed;
        // Where neither text names its volume this way, the volume test below decides.
        if (!fs.leadingCharactersNameVolume(text) && !fs.leadingCharactersNameVolume(before)) continue;
        if (leadingCharacters(text, 3) != leadingCharacters(before, 3)) return kDifferentVolumesMessage;
    }
    return std::nullopt;
}

// From here on each folder is known by its one canonical path: a text that reaches it through a
// link, a ".." or another letter case would hide nesting.
Refusal resolveEach(FileSystem& fs, MarkedFolders& folders) {
    for (auto& folder : folders) {
        auto resolved = fs.resolveFolder(folder.typed);
        if (!resolved) return folderMissingMessage(folder.slot);
        folder.resolved = std::move(*resolved);
    }
    return std::nullopt;
}

using TextCheck = Refusal (*)(FileSystem&, MarkedFolders&);
constexpr TextCheck kTextChecks[] = {allExist, atLeastTwo, noTwoTextsAlike, sameLeadingCharacters, resolveEach};

// The checks of the folders as the run opened them.

Refusal allOpened(const GameFolders& games, const MarkedFolders& folders) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!games.rootStatus(i).ok()) return folderMissingMessage(folders[i].slot);
    }
    return std::nullopt;
}

// The drive letter says nothing of a volume mounted into a folder; hard links cannot cross
// volumes, so a run across two would link nothing and still say "Готово!".
Refusal oneVolume(GameFolders& games, const MarkedFolders& folders) {
    const auto first = games.identify(games.roots().front());
    if (!first) return kDifferentVolumesMessage;
    for (std::size_t i = 1; i < folders.size(); ++i) {
        const auto other = games.identify(games.roots()[i]);
        if (!other || other->volume != first->volume) return kDifferentVolumesMessage;
    }
    return std::nullopt;
}

// A file system without hard links (FAT, exFAT) would fail every link of the run.
Refusal hardLinksHeld(GameFolders& games, const MarkedFolders& folders) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!runAccepts(gameVolumeOf(games.fileSystemName(i)))) return noHardLinksMessage(folders[i].slot);
    }
    return std::nullopt;
}

// A game folder inside another one's resources is walked as part of them: every run would link
// the folders into themselves once more, deeper each time.
Refusal noneNested(FileSystem& fs, const MarkedFolders& folders) {
    for (const auto& inner : folders) {
        for (const auto& outer : folders) {
            if (&inner != &outer && liesInside(fs, inner.resolved, outer.resolved)) {
                return nestedFolderMessage(inner.slot, outer.slot);
            }
        }
    }
    return std::nullopt;
}

Refusal lockedEach(GameFolders& games, const MarkedFolders& folders, std::vector<std::unique_ptr<FolderLock>>& locks) {
    const auto refused = lockEach(games, locks);
    if (!refused) return std::nullopt;
    const int slot = folders[refused->root].slot;
    if (refused->kind == RootRefusal::Kind::InUse) return folderInUseMessage(slot);
    return folderNotLockableMessage(slot, refused->nativeError);
}

// Unlocks the front end when the run returns, whichever of its ends it takes, after its last
// message. Not while an exception unwinds: the caller reports that one and unlocks itself (the
// window does as the worker ends), and an unlock that fails on a return reaches the caller as well.
class UnlockOnReturn {
public:
    explicit UnlockOnReturn(SyncProgress& progress) : progress_(progress) {}
    UnlockOnReturn(const UnlockOnReturn&) = delete;
    UnlockOnReturn& operator=(const UnlockOnReturn&) = delete;
    ~UnlockOnReturn() noexcept(false) {
        if (std::uncaught_exceptions() == exceptions_) progress_.unlock();
    }

private:
    SyncProgress& progress_;
    int exceptions_ = std::uncaught_exceptions();
};

bool changedAnything(const RunCounts& counts) {
    for (RunAction action : {RunAction::Link, RunAction::Replace, RunAction::DeleteZtmp, RunAction::CreateFolder,
                             RunAction::RemoveStray}) {
        if (counts[action] != 0) return true;
    }
    return false;
}

}  // namespace

SyncResult SyncWorker(const SlotSnapshot& slots, const SyncOptions& options, FileSystem& fs, SyncProgress& progress,
                      SyncMessages& messages, LinkObserver& observer) {
    SyncResult result;
    auto refuse = [&](std::string message) {
        messages.showError(message);
        result.message = std::move(message);
        return result;
    };
    MarkedFolders folders;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (slots[slot].checked) folders.push_back({.slot = slot + 1, .typed = slots[slot].folder});
    }
    for (TextCheck check : kTextChecks) {
        if (Refusal refusal = check(fs, folders)) return refuse(std::move(*refusal));
    }
    // Each folder opened once, now, without following a link anywhere on its path: every check that
    // follows, the lock and every act are made through what was opened, so a folder swapped for
    // another or for a link meanwhile can lead the run nowhere else.
    std::vector<Path> resolved;
    for (const auto& folder : folders) resolved.push_back(folder.resolved);
    const std::unique_ptr<GameFolders> games = fs.openGameFolders(resolved);
    std::vector<std::unique_ptr<FolderLock>> locks;
    Refusal refusal = allOpened(*games, folders);
    if (!refusal) refusal = oneVolume(*games, folders);
    if (!refusal) refusal = hardLinksHeld(*games, folders);
    if (!refusal) refusal = noneNested(fs, folders);
    if (!refusal) refusal = lockedEach(*games, folders, locks);
    if (!refusal && options.runningPrograms) {
        if (const auto running = rootOfRunningProgram(fs, *games, *options.runningPrograms)) {
            refusal = gameRunningMessage(folders[*running].slot);
        }
    }
    if (refusal) return refuse(std::move(*refusal));
    if (options.folderRights) {
        if (const auto root = rootWithoutRights(*games, *options.folderRights)) {
            result.message = noRightsMessage(folders[*root].slot);
            messages.showNeedsAdministrator(result.message);
            return result;
        }
    }

    const int n = static_cast<int>(resolved.size());
    progress.setProgress(7 * n, 0);
    progress.lock();
    const UnlockOnReturn unlockOnReturn(progress);

    StatsObserver stats;
    FanOutObserver fanOut({&stats, &observer});
    std::vector<int> slotNumbers;
    for (const auto& folder : folders) slotNumbers.push_back(folder.slot);
    OncePerCause counted(fanOut, resolved, slotNumbers);
    const LinkOptions linkOptions{.deleteZtmp = options.deleteZtmp,
                                  .verifyContent = options.verifyContent,
                                  .withDownloads = options.withDownloads,
                                  .stopRequest = options.stopRequest};
    auto step = [&progress] { progress.stepProgress(); };
    // A dry run is the same run against a file system that records instead of acting.
    std::unique_ptr<PreviewFileSystem> preview;
    if (options.dryRun) preview = std::make_unique<PreviewFileSystem>(*games);
    GameFolders& acting = preview ? static_cast<GameFolders&>(*preview) : *games;
    ResourceLinker linker(acting, linkOptions, counted);
    auto goOn = [&] { return !linker.stopped() && !linker.stopRequested(); };
    const std::vector<Path> first{resolved.front()};
    for (int i = 1; i < n && goOn(); ++i) {
        counted.startCall(static_cast<std::size_t>(i), /*firstPass=*/true);
        linker.link(resolved[i], first, step);
    }
    const std::vector<Path> others(resolved.begin() + 1, resolved.end());
    counted.startCall(0, /*firstPass=*/false);
    if (goOn()) linker.link(resolved.front(), others, step);
    linker.finish();
    counted.finish(acting);
    result.counts = stats.counts();
    // Nothing changes the folders any more: a completion message left open must not keep another
    // run out.
    locks.clear();

    // The first link showed that these folders cannot hold links to each other (another device or
    // mount, a file system without hard links): every other link would fail the same way. A refusal
    // says nothing was changed; where the run had changed something before its first link, it
    // ends as a run with failures instead, the failed link among them.
    if (const auto& stop = linker.stopped(); stop && !changedAnything(result.counts)) {
        auto slotOf = [&](const Path& folder) {
            for (const auto& marked : folders) {
                if (marked.resolved == folder) return marked.slot;
            }
            return 0;
        };
        return refuse(cannotLinkMessage(slotOf(stop->source), slotOf(stop->target), stop->why.nativeError));
    }
    // Whoever asked to stop is ending the program, or the run: nothing to say.
    if (linker.stopRequested()) {
        result.outcome = SyncOutcome::Stopped;
        return result;
    }

    messages.showDone(result.counts);
    result.outcome = SyncOutcome::Completed;
    result.message = kDoneMessage;
    return result;
}

}  // namespace tandemir
