// The tool killed with SIGKILL in the middle of a run over a few thousand files: each kill must
// really end the tool by the signal while the folders are partly linked, after every kill each file
// still holds data the rules allow, and a run to the end leaves the folders in step with no
// temporary name behind.
//
// The kill is not timed: the test watches the game folders (inotify) and kills once the tool has
// put a given number of names in place, so it lands inside the run however fast or loaded the
// machine is.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/TreeFixture.h"
#include "engine/link/NameRules.h"
#include "engine/link/ResourceLinker.h"

namespace tandemir::testing {
namespace {

const char* const kCategories[] = {"maps", "sound\\weapons", "models\\player"};
const char* const kFolders[] = {"A", "B", "C"};

// Enough names that a run outlasts the way from a placed name to the kill many times over. Each
// name costs several trips through FUSE on ntfs-3g, where a run takes some 40 times as long: fewer
// there, still hundreds of names a kill can land among.
int namesPerCategory() { return onNtfs3g() ? 200 : 700; }

// Three folders that overlap: some names in all, some in one; equal sizes with other data (to be
// replaced: the runs here take the old rule, --size-only), other sizes (to be left alone).
void buildFolders(Tree& tree) {
    for (int f = 0; f < 3; ++f) {
        for (const char* category : kCategories) {
            for (int i = 0; i < namesPerCategory(); ++i) {
                if (i % 3 == f && i % 2 == 1) continue;  // a hole in each folder
                std::string contents = std::string(kFolders[f]) + "-" + std::to_string(i % 100);
                if (i % 7 == 0) contents += std::string(static_cast<std::size_t>(f), '+');  // sizes differ
                tree.add({std::string(kFolders[f]) + "\\cstrike\\" + category + "\\f" + std::to_string(i) + ".dat",
                          contents});
            }
        }
    }
}

std::string posixPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Names that are one file with a name in another folder: what the run makes, counted from a
// snapshot (a row is "path|contents|group", group "." for a file of one name).
int linkedNames(const std::vector<std::string>& snapshot) {
    int linked = 0;
    for (const std::string& row : snapshot) {
        const auto bar = row.find('|');
        if (bar == std::string::npos || isTemporaryPath(row.substr(0, bar))) continue;
        if (!row.ends_with("|.") && !row.ends_with("|.|ro")) ++linked;
    }
    return linked;
}

// The tool over the three folders, or with `detach`, `--detach` of folder B alone.
pid_t startTool(Tree& tree, bool detach) {
    // Named with slashes, as a person on Linux would: the tool refuses a path with a backslash.
    const std::string a = posixPath(tree.at("A")), b = posixPath(tree.at("B")), c = posixPath(tree.at("C"));
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        if (detach) execl(TANDEMIR_CLI_PATH, TANDEMIR_CLI_PATH, "--detach", b.c_str(), static_cast<char*>(nullptr));
        else execl(TANDEMIR_CLI_PATH, TANDEMIR_CLI_PATH, "--size-only", a.c_str(), b.c_str(), c.c_str(),
                   static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Names the run puts in place in the game's resource folders: a new link under the name, or a
// replacement renamed over it. The run's own temporary names are not counted.
class PlacedNames {
public:
    explicit PlacedNames(Tree& tree) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        EXPECT_GE(fd_, 0);
        for (const char* folder : kFolders) {
            for (const char* category : kCategories) {
                const std::string path = posixPath(tree.at(std::string(folder) + "\\cstrike\\" + category));
                EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR), 0) << path;
            }
        }
    }
    ~PlacedNames() {
        if (fd_ >= 0) close(fd_);
    }
    PlacedNames(const PlacedNames&) = delete;
    PlacedNames& operator=(const PlacedNames&) = delete;

    // Waits until `count` names are placed or the child has ended, whichever comes first; says
    // whether the names were seen. Nothing times out: the child ends one way or the other.
    bool waitFor(int count, pid_t child) {
        while (seen_ < count) {
            pollfd ready{fd_, POLLIN, 0};
            // The poll's period only lets the loop notice a child that ended; no result hangs on it.
            if (poll(&ready, 1, 50) > 0) {
                readEvents();
                continue;
            }
            siginfo_t info{};
            if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) {
                readEvents();
                return seen_ >= count;
            }
        }
        return true;
    }
    // Takes in what is queued: after the child has ended, every name it placed.
    void readEvents() {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t got = 0;
        while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && !(event->mask & IN_ISDIR) && !isReservedName(event->name)) ++seen_;
                at += sizeof(inotify_event) + event->len;
            }
        }
    }
    int seen() const { return seen_; }

private:
    int fd_;
    int seen_ = 0;
};

// How a run ended, and how far it got.
struct Ending {
    int status = 0;
    int placedBeforeEnd = 0;
};

// Runs the tool to the end; with `killAt` > 0, kills it once that many names are placed.
Ending runTool(Tree& tree, int killAt = 0, bool detach = false) {
    PlacedNames placed(tree);
    const pid_t child = startTool(tree, detach);
    Ending ending;
    // Without a kill the names are still read as they come, so that none is lost to a full queue.
    const bool reached = placed.waitFor(killAt > 0 ? killAt : std::numeric_limits<int>::max(), child);
    if (killAt > 0 && reached) kill(child, SIGKILL);
    waitpid(child, &ending.status, 0);
    placed.readEvents();
    ending.placedBeforeEnd = placed.seen();
    return ending;
}

// What a kill may leave: what any run may leave, temporary names included. Where the volume cannot
// exchange two names (ntfs-3g), the one replacement in flight moves the checked file aside, and its
// name stands empty for that moment while a keeper holds the file until the next run puts it back:
// that one name may be missing, only while a keeper in its folder holds a copy the name may hold. A
// replacement that deleted the name first would leave no keeper.
void expectNothingLostByTheKill(const std::map<std::string, std::string>& original,
                                std::map<std::string, std::string> killed) {
    if (onNtfs3g()) {
        int empty = 0;
        for (const auto& [path, contents] : original) {
            if (isTemporaryPath(path) || killed.contains(path)) continue;
            ++empty;
            const std::string folder = path.substr(0, path.rfind('\\') + 1);
            for (const auto& [other, held] : killed) {
                const bool keeperInFolder = other.starts_with(folder) &&
                                            other.find('\\', folder.size()) == std::string::npos &&
                                            isKeeperName(other.substr(folder.size()));
                if (!keeperInFolder || held.size() != contents.size()) continue;
                // A copy the name may hold: its own, or another game's of that name.
                const bool copy = std::any_of(std::begin(kFolders), std::end(kFolders), [&](const char* game) {
                    const auto same = original.find(game + path.substr(1));
                    return same != original.end() && same->second == held;
                });
                if (copy) {
                    killed[path] = held;  // held aside: checked below as if under its name
                    break;
                }
            }
        }
        EXPECT_LE(empty, 1) << "more names stand empty than the one replacement in flight";
    }
    expectNothingLost(original, killed, /*allowTemporaryNames=*/true);
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exited with code " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

TEST(KilledRun, EndsByTheKillMidRunNeverLosesAFileAndTheNextRunFinishes) {
    // A whole run first: how many names it places and how many names end up linked, so that the
    // kills can aim inside a run and be shown to have stopped it before its end.
    auto whole = Tree::make(Backend::Real);
    buildFolders(*whole);
    const Ending finished = runTool(*whole);
    ASSERT_TRUE(WIFEXITED(finished.status) && WEXITSTATUS(finished.status) == 0) << describe(finished.status);
    const int placedByAWholeRun = finished.placedBeforeEnd;
    const int linkedByAWholeRun = linkedNames(whole->snapshot());
    ASSERT_GT(placedByAWholeRun, 100);
    ASSERT_GT(linkedByAWholeRun, 100);

    // Kills from the very first placed name to a third of a run's, so that they meet the run in
    // different states (first pass, second pass, the recovery of the kill before); two kills in a
    // row still leave the second run names to place after its kill.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> moment(1, placedByAWholeRun / 3);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto tree = Tree::make(Backend::Real);
        buildFolders(*tree);
        const auto before = tree->snapshot();
        ASSERT_EQ(linkedNames(before), 0);
        const auto original = filesOf(before);
        // Two kills in a row, the second one into the recovery of the first.
        for (int kill = 0; kill < 2; ++kill) {
            SCOPED_TRACE("kill " + std::to_string(kill));
            const int killAt = round == 0 ? 1 : moment(random);
            const Ending ending = runTool(*tree, killAt);
            ASSERT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == SIGKILL)
                << "the tool was not killed mid-run: it " << describe(ending.status) << " after placing "
                << ending.placedBeforeEnd << " names (the kill aimed at " << killAt << ")";
            const auto killed = tree->snapshot();
            const int linked = linkedNames(killed);
            EXPECT_GT(linked, 0) << "the kill came before the run had linked anything";
            EXPECT_LT(linked, linkedByAWholeRun) << "the kill came after the run had linked everything";
            expectNothingLostByTheKill(original, filesOf(killed));
        }
        const Ending last = runTool(*tree);
        ASSERT_TRUE(WIFEXITED(last.status) && WEXITSTATUS(last.status) == 0) << describe(last.status);
        const auto inStep = tree->snapshot();
        const auto after = filesOf(inStep);
        expectNothingLost(original, after);
        EXPECT_EQ(linkedNames(inStep), linkedByAWholeRun);
        std::map<std::string, int> folders;
        for (const auto& [path, contents] : after) folders[path.substr(1)]++;
        for (const auto& [name, count] : folders) EXPECT_EQ(count, 3) << name;
    }
}

// Game B given its own copies back by the tool, killed at moments through the work: every name of
// every game keeps its data (B's names may stand under their copy names for a moment), and the
// next --detach leaves B with files of its own while A and C still share theirs.
TEST(KilledDetach, NeverLosesAFileAndTheNextDetachFinishes) {
    auto tree = Tree::make(Backend::Real);
    buildFolders(*tree);
    const Ending synced = runTool(*tree);
    ASSERT_TRUE(WIFEXITED(synced.status) && WEXITSTATUS(synced.status) == 0) << describe(synced.status);
    const auto linked = tree->snapshot();
    const auto original = filesOf(linked);
    // Path to group letter: names of one file share one.
    auto groupsOf = [](const std::vector<std::string>& snapshot) {
        std::map<std::string, std::string> groups;
        for (const std::string& row : snapshot) {
            const auto bar = row.rfind('|');
            if (row.find('|') != std::string::npos) groups[row.substr(0, row.find('|'))] = row.substr(bar + 1);
        }
        return groups;
    };
    const auto groupsBefore = groupsOf(linked);

    std::mt19937 random(20261217);
    for (int kill = 0; kill < 4; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const int killAt = kill == 0 ? 1 : std::uniform_int_distribution<int>(1, 600)(random);
        const Ending ending = runTool(*tree, killAt, /*detach=*/true);
        ASSERT_TRUE(WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == SIGKILL)
            << "the tool was not killed mid-work: it " << describe(ending.status);
        expectNothingLostByTheKill(original, filesOf(tree->snapshot()));
    }
    const Ending last = runTool(*tree, 0, /*detach=*/true);
    ASSERT_TRUE(WIFEXITED(last.status) && WEXITSTATUS(last.status) == 0) << describe(last.status);
    const auto done = tree->snapshot();
    expectNothingLost(original, filesOf(done));
    const auto groupsAfter = groupsOf(done);
    for (const auto& [path, group] : groupsAfter) {
        EXPECT_FALSE(isTemporaryPath(path)) << path;
        if (path.starts_with("B")) {
            EXPECT_EQ(group, ".") << path << " still shares its file";
        }
        if (!path.starts_with("A")) continue;
        const std::string inC = "C" + path.substr(1);
        const bool sharedBefore = groupsBefore.at(path) != "." && groupsBefore.at(path) == groupsBefore.at(inC);
        if (sharedBefore) {
            EXPECT_EQ(group, groupsAfter.at(inC)) << path << " no longer shares its file with C";
        }
    }
}

}  // namespace
}  // namespace tandemir::testing

namespace tandemir::testing {
namespace {

// The tool ended at the very instant its Nth replacement has taken the checked copy off its name:
// where the volume exchanges two names in one step, the name holds a file at that instant, so no
// name is ever missing; where it cannot (the copy moved aside first: ntfs-3g, Windows), the next run
// puts the name back and ends as the run would have. Made "delete, then rename", the first half of
// this fails: a name is lost in that instant.
TEST(KilledReplacement, NeverLeavesANameMissingWhereTheVolumeExchanges) {
    auto reference = Tree::make(Backend::Real);
    reference->add({{"A\\cstrike\\maps\\a.bsp", "AAAA"}, {"A\\cstrike\\maps\\b.bsp", "BBBB"},
                    {"B\\cstrike\\maps\\a.bsp", "aaaa"}, {"B\\cstrike\\maps\\b.bsp", "bbbb"}});
    const std::string a = posixPath(reference->at("A")), b = posixPath(reference->at("B"));
    auto run = [](Tree& tree, const char* killAfter) {
        const std::string first = posixPath(tree.at("A")), second = posixPath(tree.at("B"));
        const pid_t child = fork();
        if (child == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            if (killAfter) setenv("TANDEMIR_TEST_KILL_AFTER_TAKING", killAfter, 1);
            // Same sizes, other bytes: replaced only by the old rule.
            execl(TANDEMIR_CLI_PATH, TANDEMIR_CLI_PATH, "--size-only", first.c_str(), second.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    };
    ASSERT_EQ(run(*reference, nullptr), 0);
    const auto unkilled = filesOf(reference->snapshot());
    for (const char* nth : {"1", "2"}) {
        SCOPED_TRACE(std::string("ended after replacement ") + nth);
        auto tree = Tree::make(Backend::Real);
        tree->add({{"A\\cstrike\\maps\\a.bsp", "AAAA"}, {"A\\cstrike\\maps\\b.bsp", "BBBB"},
                   {"B\\cstrike\\maps\\a.bsp", "aaaa"}, {"B\\cstrike\\maps\\b.bsp", "bbbb"}});
        const auto original = filesOf(tree->snapshot());
        const int status = run(*tree, nth);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 137) << "the seam did not end the tool";
        const auto killed = filesOf(tree->snapshot());
        if (!onNtfs3g()) {
            for (const auto& [path, contents] : original) {
                EXPECT_TRUE(killed.contains(path)) << path << " is missing at the instant of the replacement";
            }
        }
        expectNothingLost(original, killed, /*allowTemporaryNames=*/true);
        ASSERT_EQ(run(*tree, nullptr), 0);
        EXPECT_EQ(filesOf(tree->snapshot()), unkilled) << "the next run ends otherwise than an unkilled one";
    }
}

}  // namespace
}  // namespace tandemir::testing
