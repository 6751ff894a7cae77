#pragma once
// Walks the resource places of one game folder, folder by folder, as a run walks them (the rules of
// engine/link/WalkRules.h): no link is followed, no twin used, no folder deeper than a run's is
// entered, no name a run skips handed on. Used by the work on one game (a game of its own again) and
// by the report of what the links save.
#include <atomic>
#include <string>
#include <vector>

#include "engine/fs/GameFolders.h"
#include "engine/link/LinkObserver.h"
#include "engine/link/ResourceCategories.h"

namespace tandemir {

class GameFolderVisitor {
public:
    virtual ~GameFolderVisitor() = default;
    // One folder of a resource place: its plain files that the place's mask matches, and the names
    // of every plain file in it that has a reserved form, whatever the mask. Entries carry what the
    // listing told; a visitor that acts asks the file itself.
    virtual void onFolder(const Path& folder, const std::vector<DirEntry>& files,
                          const std::vector<std::string>& reserved) = 0;
};

// `observer` hears each place as it starts, the names skipped (SkipLink, SkipName, SkipTooDeep) and
// the folders that could not be listed. Stops between two folders once `stop` is set.
void walkGameFolder(GameFolders& fs, const Path& game, GameFolderVisitor& visitor, LinkObserver& observer,
                    const std::atomic<bool>* stop = nullptr);

}  // namespace tandemir
