#pragma once
// The program files of the processes running now: a game started from a marked folder holds its map
// and .wad files open without delete sharing, and a run would fail on each of them.
#include <memory>
#include <vector>

#include "engine/fs/FileSystem.h"

namespace tandemir {

class RunningPrograms {
public:
    virtual ~RunningPrograms() = default;
    // The full path of each process's program file that this process may ask about, in the engine's
    // form (backslash separators). A process that will not say is left out.
    virtual std::vector<Path> programFiles() = 0;
};

// Windows: the process list with each image's path. Linux: /proc/*/exe. Elsewhere an empty list.
std::unique_ptr<RunningPrograms> makePlatformRunningPrograms();

}  // namespace tandemir
