// Which file systems may hold game folders: the picker's rule and the run's, from one table.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/fs/HeldFolders.h"
#include "engine/fs/VolumeRules.h"

namespace tandemir::testing {
namespace {

struct VolumeCase {
    std::optional<std::string> name;  // as the file-system layer reports it; none when unreadable
    GameVolume volume;
    bool picked;  // the window's folder picker takes a game folder there
    bool run;     // a run goes ahead there
};

TEST(VolumeRules, OneTableForThePickerAndTheRun) {
    const VolumeCase cases[] = {
        {"NTFS", GameVolume::Ntfs, true, true},
        {"ntfs", GameVolume::Ntfs, true, true},  // letter case does not count
        {"NTFS ", GameVolume::OtherWithLinks, false, true},  // a whole name, not a prefix
        {"FAT", GameVolume::NoLinks, false, false},          // the POSIX side's name for the FAT family
        {"FAT12", GameVolume::NoLinks, false, false},
        {"FAT16", GameVolume::NoLinks, false, false},
        {"FAT32", GameVolume::NoLinks, false, false},
        {"fat32", GameVolume::NoLinks, false, false},
        {"exFAT", GameVolume::NoLinks, false, false},
        {"vfat", GameVolume::NoLinks, false, false},
        {"CDFS", GameVolume::NoLinks, false, false},  // a CD
        {"UDF", GameVolume::NoLinks, false, false},   // a DVD
        {"ReFS", GameVolume::OtherWithLinks, false, true},
        {"ext4", GameVolume::OtherWithLinks, false, true},
        {"btrfs", GameVolume::OtherWithLinks, false, true},
        {"unknown", GameVolume::OtherWithLinks, false, true},  // the POSIX side's name for a magic it does not know
        {"", GameVolume::OtherWithLinks, false, true},
        {std::nullopt, GameVolume::Unknown, false, true},  // a network share's root, or Wine's Unix mounts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? "\"" + *c.name + "\"" : std::string("no name"));
        const GameVolume volume = gameVolumeOf(c.name);
        EXPECT_EQ(volume, c.volume);
        EXPECT_EQ(pickerAccepts(volume), c.picked);
        EXPECT_EQ(runAccepts(volume), c.run);
        if (c.name) {
            EXPECT_EQ(fileSystemHoldsHardLinks(*c.name), c.run) << "the file-system layer asks the same rule";
        }
    }
}

}  // namespace
}  // namespace tandemir::testing

namespace tandemir::testing {
namespace {

// Past the limit, the folders used longest ago go, half of them, never one that stays (a root);
// the folders the walk stands in, used last, are kept.
TEST(HeldFolders, TheOlderHalfGoesAndTheRootsStay) {
    std::map<std::string, std::uint64_t> held;
    for (std::uint64_t use = 1; use <= 10; ++use) held["f" + std::to_string(use)] = use;
    held["root"] = 0;
    letGoOlderHalf(held, [](std::uint64_t use) { return use; }, [](const std::string& key) { return key == "root"; });
    std::vector<std::string> kept;
    for (const auto& [key, use] : held) kept.push_back(key);
    EXPECT_EQ(kept, (std::vector<std::string>{"f10", "f5", "f6", "f7", "f8", "f9", "root"}));
}

}  // namespace
}  // namespace tandemir::testing
