#pragma once
// A synchronisation run: checks the marked slots, then links every marked folder's resources into
// the first one and the first one's into all the others.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/fs/FolderRights.h"
#include "engine/fs/PathText.h"
#include "engine/fs/RunningPrograms.h"
#include "engine/link/FolderChecks.h"
#include "engine/link/LinkObserver.h"
#include "engine/link/RunCounts.h"
#include "engine/link/WorkFeedback.h"
#include "engine/run/RunReport.h"
#include "base/SlotCount.h"

namespace tandemir {

// A slot as its front end hands it over: the folder text as typed or picked (the window's "не
// выбрана" included), read only while the slot is checked.
struct SlotState {
    bool checked = false;
    Path folder;
};
using SlotSnapshot = std::array<SlotState, kSlotCount>;

struct SyncOptions {
    bool deleteZtmp = false;
    bool verifyContent = false;  // see LinkOptions; the window and the tool set it unless the player asks not to
    bool withDownloads = false;  // see LinkOptions
    // Read between two files; once true, the run stops there. May be null.
    const std::atomic<bool>* stopRequest = nullptr;
    // Asked, once the folders are locked, whether a game runs from one of them; null: not asked.
    RunningPrograms* runningPrograms = nullptr;
    // Asked whether names may be added in each game's resource folders; null: not asked.
    FolderRights* folderRights = nullptr;
    // Changes nothing: the same run against a file system that records instead of acting, every
    // check and refusal as the run's, the real folders locked meanwhile.
    bool dryRun = false;
    // Where each name's line goes for a list a person reads (one per name, with the game whose file
    // takes it); null: no list. The run's observer still hears every act.
    NameChanges* changes = nullptr;
};

// What a run did, for whoever started it.
struct SyncResult {
    SyncOutcome outcome = SyncOutcome::Refused;
    std::string message;  // the refusal, or kDoneMessage; empty when stopped
    RunCounts counts;     // what the linking did, failures included
};

// Runs on the calling thread (the window starts it on a worker thread of its own). Once the checks
// of the folder texts pass, each folder is resolved to its canonical path, which the rest of the run
// uses; folders nested in one another are refused, and each folder is locked against other runs
// until the linking is done.
// The result's counts are the run's own; `observer` sees every action as well.
SyncResult SyncWorker(const SlotSnapshot& slots, const SyncOptions& options, FileSystem& fs, SyncProgress& progress,
                      SyncMessages& messages, LinkObserver& observer);

}  // namespace tandemir
