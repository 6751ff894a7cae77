#include "engine/link/ContentCompare.h"

#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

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

ComparedPairs::Pair ComparedPairs::pairOf(const FileIdentity& a, const FileIdentity& b) {
    File first{a.volume, a.index, a.size, a.lastWrite};
    File second{b.volume, b.index, b.size, b.lastWrite};
    if (std::tie(second.volume, second.index) < std::tie(first.volume, first.index)) std::swap(first, second);
    return {first, second};
}

std::size_t ComparedPairs::PairHash::operator()(const Pair& pair) const {
    // Indexes tell files apart; the rest is checked by equality.
    const std::uint64_t mixed = pair.first.index * 0x9E3779B97F4A7C15ull ^ (pair.second.index + 0x632BE59BD9B4E019ull);
    return static_cast<std::size_t>(mixed ^ (mixed >> 29));
}

std::optional<ComparedPairs::Verdict> ComparedPairs::find(const FileIdentity& a, const FileIdentity& b) const {
    const auto found = same_.find(pairOf(a, b));
    if (found == same_.end()) return std::nullopt;
    return found->second ? Verdict::Same : Verdict::Different;
}

void ComparedPairs::remember(const FileIdentity& a, const FileIdentity& b, Verdict verdict) {
    if (verdict == Verdict::Failed) return;
    // The time of last write is what tells a file written to since: without it, nothing is kept.
    if (a.lastWrite == 0 || b.lastWrite == 0 || a.index == 0 || b.index == 0) return;
    if (verdict == Verdict::Same && b.linkCount == 1) return;
    same_[pairOf(a, b)] = verdict == Verdict::Same;
}

}  // namespace tandemir
