#pragma once
// Every hard link of a run is made here. The first one tells whether the folders can hold links to
// each other at all: when it fails because they cannot (another device or mount, a file system
// without hard links), the run stops instead of failing every file the same way.
#include <optional>

#include "engine/fs/GameFolders.h"

namespace tandemir {

class LinkGate {
public:
    explicit LinkGate(GameFolders& fs) : fs_(fs) {}

    FsStatus link(const Path& newPath, const Path& existing);

    struct Refusal {
        Path newPath;  // where the first link was to be made
        FsStatus why;
    };
    // Set once the run's first link failed for the folders, not for the file.
    const std::optional<Refusal>& refusal() const { return refusal_; }

private:
    GameFolders& fs_;
    bool tried_ = false;
    std::optional<Refusal> refusal_;
};

}  // namespace tandemir
