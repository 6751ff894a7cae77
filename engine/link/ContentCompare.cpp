#include "engine/link/ContentCompare.h"

#include <cstring>
#include <memory>

namespace tandemir {
namespace {

// Fills `block` up to its end or the end of the file: a reader may hand over fewer bytes than asked
// before its end (a network or FUSE volume does), and the two files' blocks must line up.
FsStatus fill(FileReader& reader, std::span<char> block, std::size_t& filled) {
    filled = 0;
    while (filled < block.size()) {
        std::size_t got = 0;
        if (FsStatus status = reader.read(block.subspan(filled), got); !status.ok()) return status;
        if (got == 0) break;
        filled += got;
    }
    return FsStatus::success();
}

ContentComparison failed(const Path& path, FsStatus why) {
    return {ContentComparison::Verdict::Failed, path, why};
}

}  // namespace

ContentComparison compareContents(GameFolders& fs, const Path& a, const Path& b, Extent extent) {
    FsStatus why;
    auto readerA = fs.openForReading(a, &why);
    if (!readerA) return failed(a, why);
    auto readerB = fs.openForReading(b, &why);
    if (!readerB) return failed(b, why);
    auto verdict = [&](ContentComparison::Verdict v) { return ContentComparison{v, {}, {}, readerA->fileIndex()}; };

    const auto buffer = std::make_unique<char[]>(2 * kContentBlockBytes);
    const std::span<char> blockA(buffer.get(), kContentBlockBytes);
    const std::span<char> blockB(buffer.get() + kContentBlockBytes, kContentBlockBytes);
    for (;;) {
        std::size_t filledA = 0;
        std::size_t filledB = 0;
        if (FsStatus status = fill(*readerA, blockA, filledA); !status.ok()) return failed(a, status);
        if (FsStatus status = fill(*readerB, blockB, filledB); !status.ok()) return failed(b, status);
        // A prefix ends where `a` ends; `b` may go on.
        const bool lengthsDiffer = extent == Extent::Whole ? filledA != filledB : filledA > filledB;
        if (lengthsDiffer || std::memcmp(blockA.data(), blockB.data(), filledA) != 0)
            return verdict(ContentComparison::Verdict::Different);
        if (filledA < kContentBlockBytes) return verdict(ContentComparison::Verdict::Same);
    }
}

}  // namespace tandemir
