#pragma once
// What the in-step memory keeps of one target folder (see InStepFileSystem.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/fs/FileSystem.h"

namespace tandemir {

// A target folder as it was found against game folder `game`'s folder of the same place
// (`sourceFolder`), with the prints of both listings then. Every name but the differences was one
// file, or a folder, in both.
struct InStepRecord {
    // A name two folders do not hold alike: only the target folder has it (no source name), or
    // both hold plain files that are not one file.
    struct Difference {
        std::string targetName, sourceName;
        std::optional<std::uint64_t> targetSize, sourceSize;  // where the listings told them
    };
    Path game;
    Path sourceFolder;
    std::uint64_t targetPrint, sourcePrint;
    std::vector<Difference> differences;
    // The target folder's own folders, and whether the walk, taking it as a source, would meet
    // nothing but plain files and folders under names it may use: then the target folder need not
    // be read as a source either.
    std::vector<std::string> targetFolders;
    bool targetPlain;
};

}  // namespace tandemir
