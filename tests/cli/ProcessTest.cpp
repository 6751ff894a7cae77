// The real tool as a process of its own, beside this one: a folder this process holds refuses it,
// a real run and a dry run alike, and once the folder is given back the tool runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TreeFixture.h"

#ifdef _WIN32
#include <windows.h>

#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tandemir::testing {
namespace {

using ::testing::HasSubstr;

struct ToolRun {
    // Stays -1 when no exit code could be had: the output channel or the process could not be set
    // up, or, on the POSIX side, a signal ended the tool. No expected code in these tests matches
    // it.
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

#ifdef _WIN32
// Sends both streams of the tool to a temporary file and reads it back once the process has ended,
// so the tool cannot stall on a full pipe while this side waits.
ToolRun runTool(const std::vector<std::string>& arguments) {
    // The build tree is a Unix path; under Wine it is seen through Z:.
    std::string tool = TANDEMIR_CLI_PATH;
    // For example, "/build/tool" becomes "Z:/build/tool" here and "Z:\build\tool" after the next
    // step.
    if (tool.starts_with("/")) tool = "Z:" + tool;
    std::replace(tool.begin(), tool.end(), '/', '\\');
    std::wstring commandLine = L"\"" + widen(tool) + L"\"";
    // The quotes keep a path with spaces as one argument. Nothing inside is escaped, so an
    // argument must not contain a quote or end in a backslash.
    for (const auto& argument : arguments) commandLine += L" \"" + widen(argument) + L"\"";

    wchar_t folder[MAX_PATH + 1];
    wchar_t file[MAX_PATH + 1];
    if (!::GetTempPathW(MAX_PATH + 1, folder) || !::GetTempFileNameW(folder, L"tdm", 0, file)) return {};
    // TRUE makes the handle inheritable. The child gets it only because CreateProcessW is also
    // told to inherit handles.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    UniqueFile output(::CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output) return {};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output.get();
    startup.hStdError = output.get();
    PROCESS_INFORMATION started{};
    ToolRun run;
    // No CREATE_NO_WINDOW: with it, Wine gives the child none of the handles above (its output
    // was lost here).
    if (::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &started)) {
        UniqueKernelHandle process(started.hProcess);
        UniqueKernelHandle thread(started.hThread);
        ::WaitForSingleObject(process.get(), INFINITE);
        DWORD code = 0;
        if (::GetExitCodeProcess(process.get(), &code)) run.exitCode = static_cast<int>(code);
    } else {
        run.output = "CreateProcessW failed: " + std::to_string(::GetLastError());
    }
    // The write handle has to be closed first: the open below shares reading only and would fail
    // while a writer is still there.
    output.reset();
    UniqueFile input(::CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    char buffer[4096];
    DWORD read = 0;
    while (input && ::ReadFile(input.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        run.output.append(buffer, read);
    }
    // This handle does not share deletion, so it must be closed before the file can be deleted.
    input.reset();
    ::DeleteFileW(file);
    return run;
}

std::string argumentFor(const Path& folder) { return folder; }
#else
// Forks the tool with both streams on one pipe, drains the pipe to its end, and only then collects
// the exit status. Waiting first could hang both sides once the output filled the pipe.
ToolRun runTool(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> argv{const_cast<char*>(TANDEMIR_CLI_PATH)};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(TANDEMIR_CLI_PATH, argv.data());
        // Reached only if execv fails. _exit ends the child without running the parent's exit
        // handlers or flushing its copied stdio buffers.
        _exit(127);
    }
    // While the parent held its own write end open, read would never report the end of the output.
    close(pipeEnds[1]);
    ToolRun run;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// A person on Linux names the folder with slashes.
std::string argumentFor(Path folder) {
    std::replace(folder.begin(), folder.end(), '\\', '/');
    return folder;
}
#endif

TEST(ToolProcess, FolderHeldByAnotherProcessRefusesTheToolUntilGivenBack) {
    auto tree = Tree::make(Backend::Real);
    tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\a.bsp", "a"}, {"B\\cstrike\\maps\\b.bsp", "b"}});
    const std::string a = argumentFor(tree->at("A"));
    const std::string b = argumentFor(tree->at("B"));
    FsStatus why;
    auto held = tree->lockAsAnotherRun("B", &why);
    ASSERT_TRUE(held) << why.nativeError;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{a, b}, std::vector<std::string>{"--dry-run", a, b},
          std::vector<std::string>{"--json", b, a}}) {
        SCOPED_TRACE(arguments.front());
        const ToolRun run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        // The number is the folder's place among the folders given, options not counted: B comes
        // first in "--json b a" and second in the other two.
        const std::string slot = arguments.front() == "--json" ? "1" : "2";
        EXPECT_THAT(run.output, HasSubstr("Папка №" + slot + " сейчас занята другим запуском Тандемира!"));
        EXPECT_EQ(tree->read("B\\cstrike\\maps\\a.bsp"), "<missing>");
    }
    // Giving the folder back is the only change before the last run, so its success shows that the
    // hold caused the refusals.
    held.reset();
    const ToolRun run = runTool({a, b});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(tree->read("B\\cstrike\\maps\\a.bsp"), "a");
}

#ifndef _WIN32
TEST(ToolProcess, FolderPathWithABackslashIsBadUsage) {
    auto tree = Tree::make(Backend::Real);
    tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\a.bsp", "a"}, {"B\\cstrike\\", ""}});
    // The folder exists under that very name, but the engine would read the backslash as a
    // separator and reach "A/cstrike" instead.
    const std::string named = argumentFor(tree->at("")) + "/A\\cstrike";
    // The backslash was appended after argumentFor, which would have turned it into a slash. mkdir
    // therefore makes a single folder with the backslash in its name.
    ASSERT_EQ(mkdir(named.c_str(), 0777), 0);
    const ToolRun run = runTool({named, argumentFor(tree->at("B"))});
    // Bad usage exits with 2, unlike the 1 of a folder in use.
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_THAT(run.output, HasSubstr("папку с обратной косой чертой (\\) в пути указать нельзя"));
    EXPECT_THAT(run.output, HasSubstr(named));
    EXPECT_EQ(tree->read("B\\cstrike\\maps\\a.bsp"), "<missing>");
}
#endif

}  // namespace
}  // namespace tandemir::testing
