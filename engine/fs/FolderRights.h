#pragma once
// Whether this process may make and remove names in a folder, asked before a run changes anything:
// without the rights every link of a game under "Program Files" fails on its own, thousands of
// failures for one cause.
#include <memory>

#include "engine/fs/GameFolders.h"

namespace tandemir {

class FolderRights {
public:
    virtual ~FolderRights() = default;
    // Ok, or AccessDenied where the process may not add names to the folder; any other failure to
    // ask is left to the run, which names it where it happens.
    // Asked through the game folders as they were opened.
    virtual FsStatus mayAddNames(GameFolders& games, const Path& folder) = 0;
};

// What the platform's side of the game folders says (GameFolders::mayAddNames). Windows: the folder
// opened for adding files and folders, nothing written. POSIX: write and search rights for the
// process's effective ids.
std::unique_ptr<FolderRights> makePlatformFolderRights();

}  // namespace tandemir
