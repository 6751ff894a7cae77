#pragma once
// The checks every command that changes game folders makes before anything changes, through the
// folders as it opened them: a run and a game made independent alike. Each says which root fails;
// the words are the command's own.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/fs/FolderRights.h"
#include "engine/fs/GameFolders.h"
#include "engine/fs/RunningPrograms.h"

namespace tandemir {

// The messages of the checks of marked folders. Slot numbers are 1..9.
std::string folderMissingMessage(int slotNumber);
extern const char* const kTooFewFoldersMessage;
extern const char* const kSameFoldersMessage;
extern const char* const kDifferentVolumesMessage;
std::string nestedFolderMessage(int innerSlot, int outerSlot);
std::string folderInUseMessage(int slotNumber);
std::string folderNotLockableMessage(int slotNumber, int nativeError);
std::string noHardLinksMessage(int slotNumber);
std::string gameRunningMessage(int slotNumber);
std::string noRightsMessage(int slotNumber);
// The run stopped at its first link: these two folders cannot hold links to each other.
std::string cannotLinkMessage(int firstSlot, int secondSlot, int nativeError);


struct RootRefusal {
    enum class Kind { InUse, NotLockable };
    Kind kind;
    std::size_t root;
    int nativeError = 0;
};

// Locks every root against other runs, in order; `locks` holds them. Two roots that are one folder
// (two paths of a bind mount) meet this command's own lock, which is no refusal.
std::optional<RootRefusal> lockEach(GameFolders& games, std::vector<std::unique_ptr<FolderLock>>& locks);

// Whether a program running now lies inside one of the roots: the first such root. A game started
// from a game folder (its hl.exe, a server's hlds.exe) holds its map and .wad files open without
// delete sharing: every act on them would fail.
std::optional<std::size_t> rootOfRunningProgram(FileSystem& fs, const GameFolders& games, RunningPrograms& programs);

// The first root in whose resource folders (or, where one is missing, the folder it would be made
// in) this process may not add names: games under "Program Files" for a user who is not an
// administrator. Every act there would fail on its own.
std::optional<std::size_t> rootWithoutRights(GameFolders& games, FolderRights& rights);

// Whether `inner` lies inside `outer`, by whole names: "C:\g\cs1" is not inside "C:\g\cs". A folder
// is not inside itself.
bool liesInside(const FileSystem& fs, const Path& inner, const Path& outer);

}  // namespace tandemir
