#pragma once
// The POSIX kinds of UniqueHandle: file descriptors, invalid at -1, and directory streams, invalid
// at null.
#include <dirent.h>
#include <unistd.h>

#include "base/UniqueHandle.h"

namespace tandemir {

struct FdTraits {
    using type = int;
    static constexpr type invalid() noexcept { return -1; }
    // Don't retry close on EINTR: Linux has freed the descriptor already, and a second close could
    // hit one another thread has just been given.
    static void close(type fd) noexcept { ::close(fd); }
};

// closedir also closes the descriptor under the stream (dirfd's answer): never close that one.
struct DirTraits {
    using type = DIR*;
    static constexpr type invalid() noexcept { return nullptr; }
    static void close(type dir) noexcept { ::closedir(dir); }
};

using UniqueFd = UniqueHandle<FdTraits>;
using UniqueDir = UniqueHandle<DirTraits>;

}  // namespace tandemir
