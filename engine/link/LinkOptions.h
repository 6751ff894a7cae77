#pragma once
// How a run links, as its front end asked.
#include <atomic>

namespace tandemir {

struct LinkOptions {
    bool deleteZtmp = false;
    // Before a replacement, compare the two files' bytes and leave a file with other contents alone.
    bool verifyContent = false;
    // Each game's cstrike_downloads is read as part of its resources and never changed; a name it
    // holds there counts as present in that game (engine/link/DownloadsWalk.h).
    bool withDownloads = false;
    // Once true, the walk stops before its next name and makes no further step; never inside the
    // replacement of one file. May be null.
    const std::atomic<bool>* stopRequest = nullptr;
};

}  // namespace tandemir
