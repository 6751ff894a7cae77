/*
 * Sorts a file-system name into a kind of volume by searching a fixed table, where letter case
 * does not count; a missing name and a name absent from the table give different answers, so the
 * rules built on them can treat the two apart.
 */
#include "engine/fs/VolumeRules.h"

#include <algorithm>
#include <array>

namespace tandemir {
namespace {

struct FileSystemRow {
    std::string_view name;
    GameVolume volume;
};

// "FAT" and "vfat" are the POSIX side's names for the FAT family, the others Windows' own.
constexpr std::array<FileSystemRow, 9> kFileSystems{{
    {"NTFS", GameVolume::Ntfs},
    {"FAT", GameVolume::NoLinks},
    {"FAT12", GameVolume::NoLinks},
    {"FAT16", GameVolume::NoLinks},
    {"FAT32", GameVolume::NoLinks},
    {"exFAT", GameVolume::NoLinks},
    {"vfat", GameVolume::NoLinks},
    {"CDFS", GameVolume::NoLinks},
    {"UDF", GameVolume::NoLinks},
}};

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameNameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace

GameVolume gameVolumeOf(std::optional<std::string_view> fileSystemName) {
    if (!fileSystemName) return GameVolume::Unknown;
    for (const auto& row : kFileSystems) {
        if (sameNameNoCase(*fileSystemName, row.name)) return row.volume;
    }
    // "ReFS" ends up here: pickerAccepts refuses the result, while runAccepts lets it pass.
    return GameVolume::OtherWithLinks;
}

}  // namespace tandemir
