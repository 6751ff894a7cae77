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
#include "engine/fs/PathText.h"
#include "engine/link/ResourceLinker.h"
#include "engine/link/RunCounts.h"
#include "engine/run/RunReport.h"
#include "engine/fs/FolderRights.h"
#include "engine/fs/RunningPrograms.h"
#include "base/SlotCount.h"

namespace tandemir {

// A slot as its front end hands it over: the folder text as typed or picked (the window's "не
// выбрана" included), read only while the slot is checked.
struct SlotState {
    bool checked = false;
    Path folder;
};
using SlotSnapshot = std::array<SlotState, kSlotCount>;

// Where a run stands, as whoever started it shows it. The window carries these out on its main
// thread; the command-line tool draws a bar.
class SyncProgress {
public:
    virtual ~SyncProgress() = default;
    virtual void setProgress(int maximum, int position) = 0;
    virtual void stepProgress() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// What a run says to the user. Each call returns only once the user has dismissed the message.
class SyncMessages {
public:
    virtual ~SyncMessages() = default;
    virtual void showError(const std::string& text) = 0;  // caption "Ошибка", error icon
    // A refusal that administrator rights would lift; the window offers to start again as
    // administrator.
    virtual void showNeedsAdministrator(const std::string& text) { showError(text); }
    // The end of a run that linked. The window shows completionMessage(counts): captioned "Инфо"
    // with the information icon when nothing failed, as a warning when something did.
    virtual void showDone(const RunCounts& counts) = 0;
};

// For a caller with no use for one of the two. Not final: a test overrides what it watches.
class NoProgress : public SyncProgress {
public:
    void setProgress(int, int) override {}
    void stepProgress() override {}
    void lock() override {}
    void unlock() override {}
};
class NoMessages : public SyncMessages {
public:
    void showError(const std::string&) override {}
    void showDone(const RunCounts&) override {}
};

// Stopped: the caller asked the run to stop (SyncOptions::stopRequest) and it did, between two
// files, without a completion message.
enum class SyncOutcome { Completed, Refused, Stopped };

struct SyncOptions {
    bool deleteZtmp = false;
    bool verifyContent = false;  // see LinkOptions; the window never sets it
    // Read between two files; once true, the run stops there. May be null.
    const std::atomic<bool>* stopRequest = nullptr;
    // Asked, once the folders are locked, whether a game runs from one of them; null: not asked.
    RunningPrograms* runningPrograms = nullptr;
    // Asked whether names may be added in each game's resource folders; null: not asked.
    FolderRights* folderRights = nullptr;
};

// What a run did, for whoever started it.
struct SyncResult {
    SyncOutcome outcome = SyncOutcome::Refused;
    std::string message;  // the refusal, or kDoneMessage; empty when stopped
    RunCounts counts;     // what the linking did, failures included
};

// The messages of the checks, and the completion message. Slot numbers are 1..9.
std::string folderMissingMessage(int slotNumber);
extern const char* const kTooFewFoldersMessage;
extern const char* const kSameFoldersMessage;
extern const char* const kDifferentVolumesMessage;
std::string nestedFolderMessage(int innerSlot, int outerSlot);
std::string folderInUseMessage(int slotNumber);
std::string folderNotLockableMessage(int slotNumber, int nativeError);
std::string noHardLinksMessage(int slotNumber);
std::string gameRunningMessage(int slotNumber);
// Whether a program running now lies inside one of these resolved folders: the index of the first
// such folder, if any.
std::optional<std::size_t> folderOfRunningProgram(FileSystem& fs, const std::vector<Path>& resolvedFolders,
                                                  RunningPrograms& programs);
std::string noRightsMessage(int slotNumber);
// The run stopped at its first link: these two folders cannot hold links to each other.
std::string cannotLinkMessage(int firstSlot, int secondSlot, int nativeError);

// Runs on the calling thread (the window starts it on a worker thread of its own). Once the checks
// of the folder texts pass, each folder is resolved to its canonical path, which the rest of the run
// uses; folders nested in one another are refused, and each folder is locked against other runs
// until the linking is done.
// The result's counts are the run's own; `observer` sees every action as well.
SyncResult SyncWorker(const SlotSnapshot& slots, const SyncOptions& options, FileSystem& fs, SyncProgress& progress,
                      SyncMessages& messages, LinkObserver& observer);

}  // namespace tandemir
