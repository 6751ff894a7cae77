#pragma once
// Folder rights as a test says they are: every folder may be changed but the denied ones.
#include <set>
#include <vector>

#include "engine/fs/FolderRights.h"

namespace tandemir::testing {

class FixedRights final : public FolderRights {
public:
    FsStatus mayAddNames(GameFolders&, const Path& folder) override {
        asked.push_back(folder);
        return denied.contains(folder) ? FsStatus::failure(FsStatus::Kind::AccessDenied) : FsStatus::success();
    }
    std::set<Path> denied;
    std::vector<Path> asked;
};

}  // namespace tandemir::testing
