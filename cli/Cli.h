#pragma once
// tandemir-cli: the same run as the window's start button, for folders given on the command line.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Console.h"
#include "engine/find/RegistryReader.h"
#include "engine/fs/FileSystem.h"
#include "engine/fs/FolderRights.h"
#include "engine/fs/RunningPrograms.h"

namespace tandemir::cli {

// kExitFailures: the run went to the end, but some operations failed (listed on stderr).
enum ExitCode { kExitCompleted = 0, kExitRefused = 1, kExitUsage = 2, kExitFailures = 3 };

struct CliEnvironment {
    FileSystem& fs;
    Console& console;
    // Turns a folder argument into the folder text the run gets; relative folders would fail the
    // same-volume test by their first characters.
    std::function<std::string(const std::string&)> absolute = [](const std::string& s) { return s; };
    // Set on POSIX, where a backslash is part of a name but the engine reads it as a separator: a
    // folder whose path holds one cannot be named, and is refused as bad usage.
    bool backslashIsNameCharacter = false;
    // Asked whether a game runs from one of the folders; null: not asked.
    RunningPrograms* runningPrograms = nullptr;
    // Asked whether the folders may be changed; null: not asked.
    FolderRights* folderRights = nullptr;
    // Asked when a run is refused for rights, to say what would lift it; null: taken as not.
    std::function<bool()> runsAsAdministrator = {};
    // What --find-games reads of Steam's records; null: the platform's own registry.
    RegistryReader* registry = nullptr;
    // Opens the --output file; tests give a file that fails.
    std::function<std::unique_ptr<OutputFile>(const std::string&, int&)> openOutput = openOutputFile;
    // How a text report is written to that file; tests give the other platform's form too.
    TextFileForm textFileForm = kTextFileForm;
};

int runCli(const std::vector<std::string>& arguments, CliEnvironment& env);

}  // namespace tandemir::cli
