#pragma once
// Whether two files hold the same bytes, read side by side in blocks of a fixed size: memory stays
// bounded whatever the files' size, and reading stops at the first block that differs.
#include <cstddef>

#include "engine/fs/GameFolders.h"

namespace tandemir {

inline constexpr std::size_t kContentBlockBytes = 64 * 1024;

struct ContentComparison {
    enum class Verdict { Same, Different, Failed };
    Verdict verdict = Verdict::Failed;  // nothing is the same until the bytes say so
    Path failedPath;  // for Failed: the file that could not be opened or read, and why
    FsStatus why;
    std::uint64_t indexOfA = 0;  // the index of the file read as `a` (0 where none was opened)
};

// Whole: files of other lengths differ, also when one of them changed its length since it was
// measured. Prefix: whether `a` holds exactly the first bytes of `b` (a copy cut short holds nothing
// that `b` does not).
enum class Extent { Whole, Prefix };
ContentComparison compareContents(GameFolders& fs, const Path& a, const Path& b, Extent extent = Extent::Whole);

}  // namespace tandemir
