#pragma once
// The one start of every work on game folders (a run, a game made independent, a space report): the
// folders the player marked, checked as texts, resolved to their one canonical path, opened once
// without following a link on the way, checked as opened and locked. Each refusal names the slots
// it concerns; each work says it in its own words.
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/fs/FolderRights.h"
#include "engine/fs/GameFolders.h"
#include "engine/fs/RunningPrograms.h"

namespace tandemir {

// One marked slot, from its folder text to the root the work opened for it.
struct MarkedFolder {
    int slot;         // 1..9
    Path typed;       // the folder text as the front end handed it over
    Path resolved{};  // its one canonical path; the work opens only this
};

// Why the marked folders cannot be worked on. `slot` (and `otherSlot`) say which.
struct FolderRefusal {
    enum class Kind {
        Missing,           // slot: missing, or no folder that can be opened
        TooFew,            // fewer than two marked
        SameTexts,         // two identical texts
        DifferentVolumes,  // not all on one volume
        SameFolder,        // slot and otherSlot are one folder
        Nested,            // slot lies inside otherSlot
        NoHardLinks,       // slot lies on a file system without hard links
        InUse,             // slot is held by another run
        NotLockable,       // slot could not be locked: nativeError
        GameRunning,       // a game or server runs from slot
        NoRights,          // this process may not add names in slot's resource folders
    };
    Kind kind;
    int slot = 0;
    int otherSlot = 0;
    int nativeError = 0;
};

// The checks a work asks for besides the ones every work makes (each folder exists, resolves and
// opens; none lies inside another), in the order they are made.
struct StartChecks {
    bool atLeastTwo = false;
    bool textsDiffer = false;             // as exact texts
    bool sameLeadingCharacters = false;   // and then one volume, asked of the folders opened
    bool hardLinks = false;
    bool oneFolderOnce = false;           // two texts of one folder refused (else a run links it into itself)
    bool lock = false;
    RunningPrograms* runningPrograms = nullptr;  // null: not asked
    FolderRights* folderRights = nullptr;        // null: not asked
};

// The marked folders of one work, opened once: every check, lock and act goes through `games`. The
// locks are held until the work ends and this goes.
struct OpenedFolders {
    std::vector<MarkedFolder> folders;
    std::unique_ptr<GameFolders> games;
    std::vector<std::unique_ptr<FolderLock>> locks;

    std::vector<Path> roots() const;
    int slotOf(const Path& root) const;  // 0 where it is none of them
};

std::variant<OpenedFolders, FolderRefusal> openMarkedFolders(FileSystem& fs, std::vector<MarkedFolder> folders,
                                                             const StartChecks& checks);

// Numbered 1.. in the order given: for a work given its folders as a list.
std::vector<MarkedFolder> numbered(const std::vector<Path>& folders);

// A refusal in the words of a run of the marked slots (a space report speaks the same).
std::string refusalMessage(const FolderRefusal& refusal);

}  // namespace tandemir
