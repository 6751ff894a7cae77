#pragma once
// Storage for a folder's names that grows by blocks instead of doubling.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tandemir::linker {

// Storage that grows by blocks instead of doubling, so that reading a large folder never holds two
// copies of what it read so far. Blocks are small: a folder of a few names takes little, and the
// heap reuses them from folder to folder instead of growing and shrinking for each.
template <typename T>
class BlockList {
public:
    void push_back(const T& item) {
        if (size_ % kBlock == 0) blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
        blocks_.back()[size_ % kBlock] = item;
        ++size_;
    }
    T& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    const T& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    static constexpr std::size_t kBlock = 256;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

// Names one after another in blocks; a name never straddles two.
class TextBlocks {
public:
    std::uint32_t add(std::string_view text) {
        if (blocks_.empty() || used_ + text.size() > kBlock) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(std::max(kBlock, text.size())));
            used_ = 0;
        }
        std::copy(text.begin(), text.end(), blocks_.back().get() + used_);
        const std::size_t at = (blocks_.size() - 1) * kBlock + used_;
        used_ += text.size();
        return static_cast<std::uint32_t>(at);
    }
    std::string_view at(std::uint32_t at, std::size_t length) const {
        return {blocks_[at / kBlock].get() + at % kBlock, length};
    }

private:
    static constexpr std::size_t kBlock = 8 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;
};

}  // namespace tandemir::linker
