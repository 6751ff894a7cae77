/*
 * Creates the platform's services, gathers them in a CliEnvironment and returns the exit code of
 * runCli; env only borrows the services, so they must outlive that call.
 */
#include <filesystem>

#include "Cli.h"
#include "base/ProcessRights.h"

int main(int argc, char** argv) {
    auto console = tandemir::cli::makeProcessConsole();
    auto fs = tandemir::makePlatformFileSystem();
    auto programs = tandemir::makePlatformRunningPrograms();
    tandemir::cli::CliEnvironment env{*fs, *console};
    env.runningPrograms = programs.get();
    auto rights = tandemir::makePlatformFolderRights();
    env.folderRights = rights.get();
    env.runsAsAdministrator = tandemir::runsAsAdministrator;
#ifndef _WIN32
    env.backslashIsNameCharacter = true;
#endif
    env.absolute = [](const std::string& folder) {
        std::error_code error;
        // Going through u8string makes the path read the bytes as UTF-8 on every platform.
        auto absolute = std::filesystem::absolute(
            std::filesystem::path(std::u8string(folder.begin(), folder.end())), error);
        // On failure the folder is passed on as it was typed.
        if (error) return folder;
        auto text = absolute.u8string();
        return std::string(text.begin(), text.end());
    };
    return tandemir::cli::runCli(tandemir::cli::processArguments(argc, argv), env);
}
