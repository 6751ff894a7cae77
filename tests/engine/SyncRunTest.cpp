// The run: its checks and messages, the order of what the window sees, and the outcome of the
// two passes over several folders.
#include <gtest/gtest.h>

#include "support/TreeFixture.h"
#include "engine/SyncRun.h"

namespace tandemir::testing {
namespace {

// Records what the run asks of its caller, in order; steps are folded into one line per run of them.
class RecordingEffects final : public SyncEffects {
public:
    void setProgress(int maximum, int position) override {
        log.push_back("progress " + std::to_string(maximum) + " " + std::to_string(position));
    }
    void stepProgress() override {
        if (log.empty() || !log.back().starts_with("steps ")) log.push_back("steps 0");
        log.back() = "steps " + std::to_string(std::stoi(log.back().substr(6)) + 1);
    }
    void lock() override { log.push_back("lock"); }
    void unlock() override { log.push_back("unlock"); }
    void showError(const std::string& text) override { log.push_back("error " + text); }
    void showDone(const std::string& text) override { log.push_back("done " + text); }
    std::vector<std::string> log;
};

SlotSnapshot slotsOf(Tree& tree, const std::vector<std::pair<int, std::string>>& checked) {
    SlotSnapshot slots;
    for (const auto& [slot, folder] : checked) {
        slots[slot - 1].checked = true;
        slots[slot - 1].folder = folder.empty() ? std::string(kNotChosenText) : tree.at(folder);
    }
    return slots;
}

struct CheckCase {
    const char* name;
    std::vector<std::pair<int, std::string>> checked;  // slot, folder ("" = "не выбрана")
    std::string message;
};

class RunChecks : public ::testing::TestWithParam<CheckCase> {};
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

TEST_P(RunChecks, RefusesBeforeTouchingAnything) {
    auto tree = Tree::make(Backend::Memory);
    tree->add({{"A\\cstrike\\maps\\a.bsp", "a"}, {"B\\cstrike\\maps\\", ""}, {"C\\", ""}});
    auto before = tree->snapshot();
    RecordingEffects effects;
    LinkObserver quiet;
    auto outcome = SyncWorker(slotsOf(*tree, GetParam().checked), {}, tree->fs(), effects, quiet);
    EXPECT_EQ(outcome, SyncOutcome::Refused);
    EXPECT_EQ(effects.log, std::vector<std::string>{"error " + GetParam().message});
    EXPECT_EQ(tree->snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, RunChecks,
    ::testing::Values(
        CheckCase{"OneSlot", {{1, "A"}}, "Должно быть выбрано не менее 2-х папок!"},
        CheckCase{"NoSlot", {}, "Должно быть выбрано не менее 2-х папок!"},
        CheckCase{"NotChosenYet", {{1, "A"}, {2, "B"}, {4, ""}}, "Папка №4 не существует"},
        CheckCase{"FirstMissingSlotIsNamed", {{1, "A"}, {3, "gone"}, {5, "also gone"}}, "Папка №3 не существует"},
        CheckCase{"MissingBeatsTooFew", {{9, "gone"}}, "Папка №9 не существует"},
        CheckCase{"SameFolderTwice", {{2, "A"}, {7, "B"}, {8, "A"}}, "У Вас определены 2 одинаковые папки!"}),
    [](const ::testing::TestParamInfo<CheckCase>& param) { return std::string(param.param.name); });

TEST(RunChecks, FirstThreeCharactersMustBeWrittenAlike) {
    // "M:\" against "m:\": one drive to Windows, refused all the same because texts are compared.
    MemoryFileSystem fs;
    fs.addFolder("M:\\one");
    fs.addFolder("m:\\two");
    SlotSnapshot slots;
    slots[0] = {true, "M:\\one"};
    slots[1] = {true, "m:\\two"};
    RecordingEffects effects;
    LinkObserver quiet;
    EXPECT_EQ(SyncWorker(slots, {}, fs, effects, quiet), SyncOutcome::Refused);
    EXPECT_EQ(effects.log, std::vector<std::string>{"error Все папки должны находится на одном и том же разделе!"});
}

TEST(RunChecks, FolderOnAVolumeMountedIntoTheDriveIsRefused) {
    // Same drive letter, but B lies on another volume: no link could be made between them, so the
    // run must not go on to report success.
    MemoryFileSystem fs;
    fs.addFile("M:\\games\\A\\cstrike\\maps\\a.bsp", "a");
    fs.addFolder("M:\\mnt\\B\\cstrike\\maps");
    fs.setVolume("M:\\mnt", 7);
    SlotSnapshot slots;
    slots[0] = {true, "M:\\games\\A"};
    slots[1] = {true, "M:\\mnt\\B"};
    RecordingEffects effects;
    LinkObserver quiet;
    EXPECT_EQ(SyncWorker(slots, {}, fs, effects, quiet), SyncOutcome::Refused);
    EXPECT_EQ(effects.log, std::vector<std::string>{"error Все папки должны находится на одном и том же разделе!"});
    EXPECT_FALSE(fs.fileExists("M:\\mnt\\B\\cstrike\\maps\\a.bsp"));
}

TEST(RunProgress, WindowSeesProgressLockStepsDoneUnlockInThatOrder) {
    for (int count : {2, 9}) {
        SCOPED_TRACE(count);
        auto tree = Tree::make(Backend::Memory);
        std::vector<std::pair<int, std::string>> checked;
        for (int slot = 1; slot <= count; ++slot) {
            std::string folder = "G" + std::to_string(slot);
            tree->add({{folder + "\\", ""}});
            checked.push_back({count == 2 ? slot * 3 - 1 : slot, folder});  // slots 2 and 5, or all nine
        }
        RecordingEffects effects;
        LinkObserver quiet;
        EXPECT_EQ(SyncWorker(slotsOf(*tree, checked), {}, tree->fs(), effects, quiet), SyncOutcome::Completed);
        const std::string total = std::to_string(7 * count);
        EXPECT_EQ(effects.log, (std::vector<std::string>{"progress " + total + " 0", "lock", "steps " + total,
                                                          "done Готово!", "unlock"}));
    }
}

struct RunCase {
    const char* name;
    std::vector<FileSpec> before;
    std::vector<std::pair<int, std::string>> checked;
    bool deleteZtmp;
    std::vector<std::string> after;
};

class RunOutcome : public ::testing::TestWithParam<std::tuple<Backend, RunCase>> {};
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

TEST_P(RunOutcome, FoldersAfterTheRun) {
    const auto& [backend, c] = GetParam();
    auto tree = Tree::make(backend);
    tree->add(c.before);
    RecordingEffects effects;
    LinkObserver quiet;
    EXPECT_EQ(SyncWorker(slotsOf(*tree, c.checked), {c.deleteZtmp}, tree->fs(), effects, quiet),
              SyncOutcome::Completed);
    EXPECT_EQ(tree->snapshot(), c.after);
}

const RunCase kRunCases[] = {
    {"HighestNumberedCopyWinsAmongEqualSizes",
     {{"A\\cstrike\\maps\\m.bsp", "one"}, {"B\\cstrike\\maps\\m.bsp", "two"}, {"C\\cstrike\\maps\\m.bsp", "six"}},
     {{1, "A"}, {4, "B"}, {6, "C"}}, false,
     {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\m.bsp|six|A",
      "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\m.bsp|six|A",
      "C\\", "C\\cstrike\\", "C\\cstrike\\maps\\", "C\\cstrike\\maps\\m.bsp|six|A"}},
    {"FirstFoldersSizeDecidesAndOthersStayUnlinked",
     {{"A\\cstrike\\maps\\m.bsp", "x"}, {"B\\cstrike\\maps\\m.bsp", "yy"}, {"C\\cstrike\\maps\\m.bsp", "zz"}},
     {{1, "A"}, {2, "B"}, {3, "C"}}, false,
     {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\m.bsp|x|.",
      "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\m.bsp|yy|.",
      "C\\", "C\\cstrike\\", "C\\cstrike\\maps\\", "C\\cstrike\\maps\\m.bsp|zz|."}},
    {"FileOfTheLastFolderReachesAll",
     {{"A\\cstrike\\", ""}, {"B\\cstrike\\", ""}, {"C\\cstrike\\sprites\\s.spr", "spr"}},
     {{2, "A"}, {3, "B"}, {9, "C"}}, false,
     {"A\\", "A\\cstrike\\", "A\\cstrike\\sprites\\", "A\\cstrike\\sprites\\s.spr|spr|A",
      "B\\", "B\\cstrike\\", "B\\cstrike\\sprites\\", "B\\cstrike\\sprites\\s.spr|spr|A",
      "C\\", "C\\cstrike\\", "C\\cstrike\\sprites\\", "C\\cstrike\\sprites\\s.spr|spr|A"}},
    {"ZtmpFilesGoFromEveryFolder",
     {{"A\\cstrike\\maps\\a.ztmp", "a"}, {"B\\cstrike\\maps\\b.ztmp", "b"}, {"B\\cstrike\\maps\\keep.bsp", "k"}},
     {{1, "A"}, {2, "B"}}, true,
     {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\keep.bsp|k|A",
      "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\keep.bsp|k|A"}},
    {"FirstFolderGathersThenSpreads",
     {{"A\\cstrike\\maps\\a.bsp", "a"}, {"B\\cstrike\\maps\\b.bsp", "b"}, {"C\\cstrike\\models\\c.mdl", "c"}},
     {{1, "A"}, {2, "B"}, {3, "C"}}, false,
     {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\a.bsp|a|A", "A\\cstrike\\maps\\b.bsp|b|B",
      "A\\cstrike\\models\\", "A\\cstrike\\models\\c.mdl|c|C",
      "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\a.bsp|a|A", "B\\cstrike\\maps\\b.bsp|b|B",
      "B\\cstrike\\models\\", "B\\cstrike\\models\\c.mdl|c|C",
      "C\\", "C\\cstrike\\", "C\\cstrike\\maps\\", "C\\cstrike\\maps\\a.bsp|a|A", "C\\cstrike\\maps\\b.bsp|b|B",
      "C\\cstrike\\models\\", "C\\cstrike\\models\\c.mdl|c|C"}},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, RunOutcome, ::testing::Combine(::testing::ValuesIn(kAllBackends), ::testing::ValuesIn(kRunCases)),
    [](const ::testing::TestParamInfo<std::tuple<Backend, RunCase>>& param) {
        return std::string(backendName(std::get<0>(param.param))) + "_" + std::get<1>(param.param).name;
    });

}  // namespace
}  // namespace tandemir::testing
