// What an interrupted act left, and a user's file that merely looks like it: every command that
// changes game folders applies the one rule, removes a name only on proof that nothing is lost, and
// puts a name moved aside back in its place.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/game/Detach.h"
#include "engine/run/SyncRun.h"
#include "support/TreeFixture.h"

namespace tandemir::testing {
namespace {

const std::string kMaps = "B\\cstrike\\maps\\";

struct LeftoverCase {
    const char* name;
    std::vector<FileSpec> left;  // in B's maps folder, besides the games' own files
    // Relative path -> contents after the command; "<missing>" for a name that must be gone.
    std::map<std::string, std::string> after;
};

std::vector<LeftoverCase> leftoverCases() {
    return {
        // A file of one name in a keeper's form is somebody's: nothing proves otherwise.
        {"LoneKeeperIsKept",
         {{kMaps + "~tandemir-0123456789abcdef=", "mine, one name"}},
         {{kMaps + "~tandemir-0123456789abcdef=", "mine, one name"}}},
        {"LoneTemporaryNameIsKept",
         {{kMaps + "~tandemir-0123456789abcdef~", "mine too"}},
         {{kMaps + "~tandemir-0123456789abcdef~", "mine too"}}},
        // A copy's name for a file that stands, of another size and other bytes: kept.
        {"CopyNameOfAnotherSizeIsKept",
         {{kMaps + "~tandemir+de_dust2.bsp", "a user's own, longer file"}},
         {{kMaps + "~tandemir+de_dust2.bsp", "a user's own, longer file"}}},
        // Of the standing file's size but with other bytes: a user's file, whatever its name says.
        {"CopyNameOfTheSameSizeIsKept",
         {{kMaps + "~tandemir+de_dust2.bsp", "DUST"}},
         {{kMaps + "~tandemir+de_dust2.bsp", "DUST"}, {kMaps + "de_dust2.bsp", "dust"}}},
        // The standing file's bytes, whole or their beginning (a copy cut short): nothing is lost.
        {"CopyOfTheStandingFileGoes",
         {{kMaps + "~tandemir+de_dust2.bsp", "dust"}},
         {{kMaps + "~tandemir+de_dust2.bsp", "<missing>"}, {kMaps + "de_dust2.bsp", "dust"}}},
        {"CopyCutShortGoes",
         {{kMaps + "~tandemir+de_dust2.bsp", "du"}},
         {{kMaps + "~tandemir+de_dust2.bsp", "<missing>"}, {kMaps + "de_dust2.bsp", "dust"}}},
        // The current form names the file it was made for ({ID}: the standing file's index): a copy
        // of that file goes, whole or cut short; one naming another file is kept, whatever its bytes.
        {"CopyOfTheFileItNamesGoes",
         {{kMaps + "~tandemir+{ID}+de_dust2.bsp", "dust"}},
         {{kMaps + "~tandemir+{ID}+de_dust2.bsp", "<missing>"}, {kMaps + "de_dust2.bsp", "dust"}}},
        {"CopyCutShortOfTheFileItNamesGoes",
         {{kMaps + "~tandemir+{ID}+de_dust2.bsp", "d"}},
         {{kMaps + "~tandemir+{ID}+de_dust2.bsp", "<missing>"}, {kMaps + "de_dust2.bsp", "dust"}}},
        {"CopyNamingAnotherFileIsKept",
         {{kMaps + "~tandemir+0123456789abcdef+de_dust2.bsp", "dust"}},
         {{kMaps + "~tandemir+0123456789abcdef+de_dust2.bsp", "dust"}}},
        {"CopyOfOtherBytesNamingTheFileIsKept",
         {{kMaps + "~tandemir+{ID}+de_dust2.bsp", "DUST"}},
         {{kMaps + "~tandemir+{ID}+de_dust2.bsp", "DUST"}}},
        // A name taken for a removal that holds another file than the one its digits name: kept.
        {"TakenNameOfAnotherFileIsKept",
         {{kMaps + "~tandemir-0123456789abcdef!", "saved meanwhile"}},
         {{kMaps + "~tandemir-0123456789abcdef!", "saved meanwhile"}}},
        // A further name of a file with a name of its own loses nothing.
        {"ExtraNameGoes",
         {{kMaps + "~tandemir-00000000000000aa~", "@" + kMaps + "de_dust2.bsp"},
          {kMaps + "~tandemir-00000000000000ab=", "@" + kMaps + "de_dust2.bsp"}},
         {{kMaps + "~tandemir-00000000000000aa~", "<missing>"},
          {kMaps + "~tandemir-00000000000000ab=", "<missing>"},
          {kMaps + "de_dust2.bsp", "dust"}}},
        // Cut after the name was moved aside: the new file takes the name, as the act would have
        // ended, and the file checked and moved aside (its keeper and its other name) goes.
        {"NameMovedAsideIsPutBack",
         {{kMaps + "~tandemir+x.bsp", "new!"},
          {kMaps + "~tandemir-00000000000000c1=", "old!"},
          {kMaps + "~tandemir-00000000000000c2~", "@" + kMaps + "~tandemir-00000000000000c1="}},
         {{kMaps + "x.bsp", "new!"},
          {kMaps + "~tandemir+x.bsp", "<missing>"},
          {kMaps + "~tandemir-00000000000000c1=", "<missing>"},
          {kMaps + "~tandemir-00000000000000c2~", "<missing>"}}},
    };
}

// The 16 hex digits of the index of the file at `relative`, as the current copy names carry it.
std::string indexDigits(Tree& tree, const std::string& relative) {
    const auto file = tree.look()->identify(tree.at(relative));
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(file ? file->index : 0));
    return digits;
}

std::string withId(std::string path, const std::string& id) {
    if (const auto at = path.find("{ID}"); at != std::string::npos) path.replace(at, 4, id);
    return path;
}

enum class Command { Run, DryRun, Detach };
const char* commandName(Command command) {
    switch (command) {
        case Command::Run: return "run";
        case Command::DryRun: return "dry run";
        case Command::Detach: return "detach";
    }
    return "?";
}

class Leftovers : public ::testing::TestWithParam<Backend> {};

TEST_P(Leftovers, GoOnlyOnProofAndEveryCommandKeepsTheOneRule) {
    for (const LeftoverCase& c : leftoverCases()) {
        for (Command command : {Command::Run, Command::DryRun, Command::Detach}) {
            SCOPED_TRACE(std::string(c.name) + ", " + commandName(command));
            auto tree = Tree::make(GetParam());
            tree->add({{"A\\cstrike\\maps\\de_dust2.bsp", "dust"}, {kMaps + "de_dust2.bsp", "@A\\cstrike\\maps\\de_dust2.bsp"}});
            const std::string id = indexDigits(*tree, kMaps + "de_dust2.bsp");
            for (FileSpec file : c.left) tree->add(FileSpec{withId(file.path, id), file.contents, file.readOnly});
            const auto before = tree->snapshot();
            NoProgress progress;
            NoMessages messages;
            StatsObserver stats;
            SyncOutcome outcome;
            if (command == Command::Detach) {
                DetachObserver quiet;
                outcome = detachGameFolder(tree->at("B"), {}, tree->fs(), progress, messages, quiet).outcome;
            } else {
                SlotSnapshot slots;
                slots[0] = {true, tree->at("A")};
                slots[1] = {true, tree->at("B")};
                outcome = SyncWorker(slots, {.dryRun = command == Command::DryRun}, tree->fs(), progress, messages, stats)
                              .outcome;
            }
            ASSERT_EQ(outcome, SyncOutcome::Completed);
            if (command == Command::DryRun) {
                EXPECT_EQ(tree->snapshot(), before) << "the dry run changed something";
                continue;
            }
            for (const auto& [path, contents] : c.after) EXPECT_EQ(tree->read(withId(path, id)), contents) << path;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, Leftovers, ::testing::ValuesIn(kAllBackends),
                         [](const ::testing::TestParamInfo<Backend>& param) { return backendName(param.param); });

}  // namespace
}  // namespace tandemir::testing
