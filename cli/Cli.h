#pragma once
// tandemir-cli: the same run as the window's start button, for folders given on the command line.
#include <functional>
#include <string>
#include <vector>

#include "Console.h"
#include "engine/FileSystem.h"

namespace tandemir::cli {

enum ExitCode { kExitCompleted = 0, kExitRefused = 1, kExitUsage = 2 };

struct CliEnvironment {
    FileSystem& fs;
    Console& console;
    // Turns a folder argument into the folder text the run gets; relative folders would fail the
    // same-volume test by their first characters.
    std::function<std::string(const std::string&)> absolute = [](const std::string& s) { return s; };
};

int runCli(const std::vector<std::string>& arguments, CliEnvironment& env);

}  // namespace tandemir::cli
