#pragma once
// Which file systems may hold game folders: one table of file-system names, read by the window's
// folder picker and by the run's check alike.
#include <optional>
#include <string_view>

namespace tandemir {

enum class GameVolume {
    Ntfs,            // NTFS: the file system the program was made for
    OtherWithLinks,  // any other name (ext4, btrfs, ReFS, one not in the table): not known to lack links
    NoLinks,         // known to have no hard links: the FAT family, exFAT, a CD or DVD (CDFS, UDF)
    Unknown,         // the file system's name could not be read
};

// What the name reported for a volume says (none: it could not be read); letter case does not
// count ("ntfs", "FAT32", "vfat").
GameVolume gameVolumeOf(std::optional<std::string_view> fileSystemName);

// The window's folder picker takes NTFS only: on Windows, hard links are an NTFS feature, and the
// picker tells a player with another file system to convert it. A volume whose name cannot be read
// (a network share "\\server\share") is refused too.
constexpr bool pickerAccepts(GameVolume volume) { return volume == GameVolume::Ntfs; }

// The run refuses only a file system known to have no hard links; where the name says nothing
// (unreadable, or a name not in the table), its first link finds out.
constexpr bool runAccepts(GameVolume volume) { return volume != GameVolume::NoLinks; }

}  // namespace tandemir
