#pragma once
// Every hard link of a run is made here. The first one tells whether the folders can hold links to
// each other at all: when it fails because they cannot (another device or mount, a file system
// without hard links), the run stops instead of failing every file the same way.
#include <optional>

#include "engine/fs/GameFolders.h"

namespace tandemir {

class LinkGate {
public:

    // `newPath` becomes a further name of the held file.
    FsStatus link(HeldFile& existing, const Path& newPath);

    struct Refusal {
        Path newPath;  // where the first link was to be made
        FsStatus why;
    };
    // Set once the run's first link failed for the folders, not for the file.
    const std::optional<Refusal>& refusal() const { return refusal_; }

private:
    bool tried_ = false;
    std::optional<Refusal> refusal_;
};

}  // namespace tandemir
