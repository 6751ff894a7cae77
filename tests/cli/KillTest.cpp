// The tool killed with SIGKILL at random moments of a run over a few thousand files: after every
// kill each file still holds data the rules allow, and a run to the end leaves the folders in step
// with no temporary name behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "support/TreeFixture.h"
#include "engine/ResourceLinker.h"

namespace tandemir::testing {
namespace {

constexpr int kNamesPerCategory = 700;

// Three folders that overlap: some names in all, some in one; equal sizes with other data (to be
// replaced), other sizes (to be left alone).
void buildFolders(Tree& tree) {
    const char* categories[] = {"maps", "sound\\weapons", "models\\player"};
    const char* folders[] = {"A", "B", "C"};
    for (int f = 0; f < 3; ++f) {
        for (const char* category : categories) {
            for (int i = 0; i < kNamesPerCategory; ++i) {
                if (i % 3 == f && i % 2 == 1) continue;  // a hole in each folder
                std::string contents = std::string(folders[f]) + "-" + std::to_string(i % 100);
                if (i % 7 == 0) contents += std::string(static_cast<std::size_t>(f), '+');  // sizes differ
                tree.add({std::string(folders[f]) + "\\cstrike\\" + category + "\\f" + std::to_string(i) + ".dat",
                          contents});
            }
        }
    }
}

int runTool(Tree& tree, std::chrono::microseconds killAfter) {
    pid_t child = fork();
    if (child == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        // Named with slashes, as a person on Linux would: the tool refuses a path with a backslash.
        std::string a = tree.at("A"), b = tree.at("B"), c = tree.at("C");
        for (std::string* folder : {&a, &b, &c}) std::replace(folder->begin(), folder->end(), '\\', '/');
        execl(TANDEMIR_CLI_PATH, TANDEMIR_CLI_PATH, a.c_str(), b.c_str(), c.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (killAfter.count() > 0) {
        std::this_thread::sleep_for(killAfter);
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(KilledRun, NeverLosesAFileAndTheNextRunFinishes) {
    // How long a whole run takes here, so the kills land inside one.
    auto timing = Tree::make(Backend::Real);
    buildFolders(*timing);
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runTool(*timing, {}), 0);
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

    std::mt19937 random(20261216);
    std::uniform_int_distribution<long long> moment(1, std::max<long long>(2, whole.count()));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto tree = Tree::make(Backend::Real);
        buildFolders(*tree);
        const auto original = filesOf(tree->snapshot());
        // Two kills in a row, the second one into the recovery of the first.
        for (int kill = 0; kill < 2; ++kill) {
            runTool(*tree, std::chrono::microseconds(moment(random)));
            expectNothingLost(original, filesOf(tree->snapshot()), /*allowTemporaryNames=*/true);
        }
        ASSERT_EQ(runTool(*tree, {}), 0);
        const auto after = filesOf(tree->snapshot());
        expectNothingLost(original, after);
        std::map<std::string, int> folders;
        for (const auto& [path, contents] : after) folders[path.substr(1)]++;
        for (const auto& [name, count] : folders) EXPECT_EQ(count, 3) << name;
    }
}

}  // namespace
}  // namespace tandemir::testing
