#pragma once
// A game of its own again: every file in one game folder's resource places that shares its data
// with another name gets a private copy under its own name; nothing outside that folder changes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/fs/FileSystem.h"
#include "engine/fs/FolderRights.h"
#include "engine/fs/RunningPrograms.h"
#include "engine/link/LinkObserver.h"
#include "engine/link/WorkFeedback.h"

namespace tandemir {

// Hears what the work does besides what a run tells (strays removed, names skipped, failures).
class DetachObserver : public LinkObserver {
public:
    // A file given its own copy; in a dry run, one that would be.
    virtual void onCopy(const Path& path, std::uint64_t size) { (void)path; (void)size; }
    // A shared read-only file, left shared: its mark belongs to every name, and clearing it to
    // replace the name would change the other games' file too.
    virtual void onKeptReadOnly(const Path& path, std::uint64_t size) { (void)path; (void)size; }
};

struct DetachOptions {
    bool dryRun = false;  // plans, lists and checks the space; changes nothing
    const std::atomic<bool>* stopRequest = nullptr;
    // Asked once the folder is locked and before anything changes; null: not asked.
    RunningPrograms* runningPrograms = nullptr;
    FolderRights* folderRights = nullptr;
};

// The refusal of a detach while a game runs from the folder.
std::string detachGameRunningMessage();
// The refusal where this process may not add names in the game's resource folders.
extern const char* const kDetachNoRightsMessage;

struct DetachResult {
    SyncOutcome outcome = SyncOutcome::Refused;
    std::string message;           // the refusal, or kDoneMessage; empty when stopped
    std::uint64_t filesToCopy = 0;  // found shared before anything changed
    std::uint64_t bytesNeeded = 0;  // what they take on disk: whole allocation units and a file record each
    std::uint64_t freeBytes = 0;    // the volume's free space then
    std::uint64_t filesCopied = 0;
    std::uint64_t bytesCopied = 0;
    std::uint64_t bytesOnDisk = 0;  // what the copies made take, as bytesNeeded counts it
    std::uint64_t keptReadOnly = 0;
    RunCounts counts;  // strays removed, names skipped, failures
};

extern const char* const kDetachFolderMissingMessage;
extern const char* const kDetachFolderInUseMessage;
// The copies would not fit: the bytes they need against the bytes free.
std::string notEnoughSpaceMessage(std::uint64_t needed, std::uint64_t free);

DetachResult detachGameFolder(const Path& folder, const DetachOptions& options, FileSystem& fs,
                              SyncProgress& progress, SyncMessages& messages, DetachObserver& observer);

}  // namespace tandemir
