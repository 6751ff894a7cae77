/*
 * Answers the rights question by forwarding it to the game folders passed in, keeping no state
 * between calls.
 */
#include "engine/fs/FolderRights.h"

namespace tandemir {

namespace {

class AskTheFolders final : public FolderRights {
public:
    FsStatus mayAddNames(GameFolders& games, const Path& folder) override { return games.mayAddNames(folder); }
};

}  // namespace

std::unique_ptr<FolderRights> makePlatformFolderRights() { return std::make_unique<AskTheFolders>(); }

}  // namespace tandemir
