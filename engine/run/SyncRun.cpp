#include "engine/run/SyncRun.h"

#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "engine/fs/GameFolders.h"
#include "engine/fs/PreviewFileSystem.h"
#include "engine/fs/VolumeRules.h"
#include "engine/link/FolderChecks.h"
#include "engine/link/MarkedFolders.h"
#include "engine/link/ResourceCategories.h"
#include "engine/link/ResourceLinker.h"
#include "engine/run/OncePerCause.h"
#include "base/Utf8.h"

namespace tandemir {

namespace {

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
    std::vector<MarkedFolder> marked;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (slots[slot].checked) marked.push_back({.slot = slot + 1, .typed = slots[slot].folder});
    }
    const StartChecks checks{.atLeastTwo = true,
                             .textsDiffer = true,
                             .sameLeadingCharacters = true,
                             .hardLinks = true,
                             .lock = true,
                             .runningPrograms = options.runningPrograms,
                             .folderRights = options.folderRights};
    auto opening = openMarkedFolders(fs, std::move(marked), checks);
    if (const auto* refused = std::get_if<FolderRefusal>(&opening)) {
        result.message = refusalMessage(*refused);
        // Rights an administrator has: the front end may offer to start again as one.
        if (refused->kind == FolderRefusal::Kind::NoRights) {
            messages.showNeedsAdministrator(result.message);
            return result;
        }
        messages.showError(result.message);
        return result;
    }
    OpenedFolders& opened = std::get<OpenedFolders>(opening);
    const std::vector<Path> resolved = opened.roots();

    const int n = static_cast<int>(resolved.size());
    progress.setProgress(7 * n, 0);
    const UnlockOnReturn unlockOnReturn(progress);

    StatsObserver stats;
    FanOutObserver fanOut({&stats, &observer});
    std::vector<int> slotNumbers;
    for (const auto& folder : opened.folders) slotNumbers.push_back(folder.slot);
    const LinkOptions linkOptions{.deleteZtmp = options.deleteZtmp,
                                  .verifyContent = options.verifyContent,
                                  .withDownloads = options.withDownloads,
                                  .stopRequest = options.stopRequest};
    auto step = [&progress] { progress.stepProgress(); };
    // A dry run is the same run against a file system that records instead of acting.
    std::unique_ptr<PreviewFileSystem> preview;
    if (options.dryRun) preview = std::make_unique<PreviewFileSystem>(*opened.games);
    GameFolders& acting = preview ? static_cast<GameFolders&>(*preview) : *opened.games;
    OncePerCause counted(fanOut, resolved, slotNumbers, acting, options.changes);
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
    result.counts.keptPairs = counted.keptPairs();
    // Nothing changes the folders any more: a completion message left open must not keep another
    // run out.
    opened.locks.clear();

    // The first link showed that these folders cannot hold links to each other (another device or
    // mount, a file system without hard links): every other link would fail the same way. A refusal
    // says nothing was changed; where the run had changed something before its first link, it
    // ends as a run with failures instead, the failed link among them.
    if (const auto& stop = linker.stopped(); stop && !changedAnything(result.counts)) {
        return refuse(cannotLinkMessage(opened.slotOf(stop->source), opened.slotOf(stop->target), stop->why.nativeError));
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
