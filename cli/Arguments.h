#pragma once
// What the command line asks for, and the usage and help texts that describe it.
#include <optional>
#include <string>
#include <vector>

namespace tandemir::cli {

struct Arguments {
    bool deleteZtmp = false;
    // Same-sized copies are compared byte by byte before a replacement unless --size-only asks for
    // the older rule; --verify-content, the default, is still taken.
    bool verifyContent = false;
    bool sizeOnly = false;
    bool dryRun = false;
    bool json = false;
    bool detach = false;  // one game folder gets its own copies back
    bool report = false;  // what the links save in the folders given; changes nothing
    bool findGames = false;  // the player's game folders found, listed; changes nothing
    bool withDownloads = false;  // a Steam copy's cstrike_downloads is a source too
    bool statsOps = false;  // not in the help: the benchmark's window into the file-system layer
    bool help = false;
    bool version = false;
    std::optional<std::string> output;  // --output FILE: the report goes to this file, as UTF-8
    std::vector<std::string> folders;
    std::optional<std::string> error;  // set when the arguments cannot be run: the reason, in Russian
};

Arguments parseArguments(const std::vector<std::string>& arguments);

// Why a folder path holding a backslash is refused where a backslash is part of a name.
std::string backslashFolderError(const std::string& folder);

extern const char* const kUsage;
std::string helpText();

}  // namespace tandemir::cli
