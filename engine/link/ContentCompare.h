#pragma once
// Whether two files hold the same bytes, read side by side in blocks of a fixed size: memory stays
// bounded whatever the files' size, and reading stops at the first block that differs.
#include <cstddef>

#include "engine/fs/FileSystem.h"

namespace tandemir {

inline constexpr std::size_t kContentBlockBytes = 64 * 1024;

struct ContentComparison {
    enum class Verdict { Same, Different, Failed };
    Verdict verdict = Verdict::Same;
    Path failedPath;  // for Failed: the file that could not be opened or read, and why
    FsStatus why;
};

// Files of other lengths differ, also when one of them changed its length since it was measured.
ContentComparison compareContents(FileSystem& fs, const Path& a, const Path& b);

}  // namespace tandemir
