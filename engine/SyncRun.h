#pragma once
// A synchronisation run: checks the marked slots, then links every marked folder's resources into
// the first one and the first one's into all the others.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "ResourceLinker.h"
#include "base/SlotCount.h"

namespace tandemir {

constexpr const char* kNotChosenText = "не выбрана";

struct SlotState {
    bool checked = false;
    Path folder = kNotChosenText;
};
using SlotSnapshot = std::array<SlotState, kSlotCount>;

// How a run reaches whoever started it. The window carries these out on its main thread; the
// command-line tool prints them. Message calls return only once the user has dismissed them.
class SyncEffects {
public:
    virtual ~SyncEffects() = default;
    virtual void setProgress(int maximum, int position) = 0;
    virtual void stepProgress() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual void showError(const std::string& text) = 0;  // caption "Ошибка", error icon
    virtual void showDone(const std::string& text) = 0;   // caption "Инфо", information icon
};

enum class SyncOutcome { Completed, Refused };

struct SyncOptions {
    bool deleteZtmp = false;
    bool verifyContent = false;  // see LinkOptions; the window never sets it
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
// The run stopped at its first link: these two folders cannot hold links to each other.
std::string cannotLinkMessage(int firstSlot, int secondSlot, int nativeError);
extern const char* const kDoneMessage;

// Runs on the calling thread (the window starts it on a worker thread of its own). Once the checks
// of the folder texts pass, each folder is resolved to its canonical path, which the rest of the run
// uses; folders nested in one another are refused, and each folder is locked against other runs
// until the linking is done.
SyncOutcome SyncWorker(const SlotSnapshot& slots, const SyncOptions& options, FileSystem& fs,
                       SyncEffects& effects, LinkObserver& observer);

}  // namespace tandemir
