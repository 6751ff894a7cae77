#pragma once
// Whether two files hold the same bytes, read side by side in blocks of a fixed size: memory stays
// bounded whatever the files' size, and reading stops at the first block that differs.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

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

// What a run's comparisons found, so that one pair of files is read once: pass 1 compares game 3's
// copy with the one game 1 took from game 2 and puts game 3's in its place; pass 2 meets game 2's
// copy against that very file again. A pair is known by both files' identities as they were looked at
// (volume, index, size and time of last write): a file written to since is another file here.
class ComparedPairs {
public:
    using Verdict = ContentComparison::Verdict;
    // Same or Different where this pair was compared before, in either order; nothing otherwise.
    std::optional<Verdict> find(const FileIdentity& a, const FileIdentity& b) const;
    // `b` about to lose its last name (a copy that was only its own) never meets `a` again: a Same
    // pair of such is not kept.
    void remember(const FileIdentity& a, const FileIdentity& b, Verdict verdict);

private:
    struct File {
        std::uint64_t volume, index, size;
        std::int64_t lastWrite;
        bool operator==(const File&) const = default;
    };
    struct Pair {
        File first, second;  // in a fixed order, whichever was asked first
        bool operator==(const Pair&) const = default;
    };
    struct PairHash {
        std::size_t operator()(const Pair& pair) const;
    };
    static Pair pairOf(const FileIdentity& a, const FileIdentity& b);
    std::unordered_map<Pair, bool, PairHash> same_;  // the verdict: true for Same
};

}  // namespace tandemir
