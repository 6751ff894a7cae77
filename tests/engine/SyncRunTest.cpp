// The run: its checks and messages, the order of what the window sees, and the outcome of the
// two passes over several folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "base/RussianPlural.h"
#include "engine/fs/PassThroughFileSystem.h"
#include "support/FixedPrograms.h"
#include "support/FixedRights.h"
#include "support/TreeFixture.h"
#include "support/WrappedGames.h"
#include "engine/run/SyncRun.h"

namespace tandemir::testing {
namespace {

// Records what the run asks of its caller, in order; steps are folded into one line per run of them.
class RecordingEffects final : public SyncProgress, public SyncMessages {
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
    void showDone(const RunCounts& counts) override { log.push_back("done " + completionMessage(counts)); }
    std::vector<std::string> log;
};

SlotSnapshot slotsOf(Tree& tree, const std::vector<std::pair<int, std::string>>& checked) {
    SlotSnapshot slots;
    for (const auto& [slot, folder] : checked) {
        slots[slot - 1].checked = true;
        // "" stands for a slot never chosen, whose field the window hands over as it shows it.
        slots[slot - 1].folder = folder.empty() ? std::string("не выбрана") : tree.at(folder);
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
    auto outcome = SyncWorker(slotsOf(*tree, GetParam().checked), {}, tree->fs(), effects, effects, quiet).outcome;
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
    EXPECT_EQ(SyncWorker(slots, {}, fs, effects, effects, quiet).outcome, SyncOutcome::Refused);
    EXPECT_EQ(effects.log, std::vector<std::string>{"error Все папки должны находится на одном и том же разделе!"});
}

TEST(RunChecks, TextsFromTheRootSkipTheFirstThreeCharactersOnlyOnPosix) {
    // Two folders of one volume written from the root, the second through "/./", so that their
    // first three characters differ. A POSIX path names no volume there, and the volume itself is
    // asked; Windows reads such a text on the current folder's drive, and the texts decide.
    auto tree = Tree::make(Backend::Real);
    tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\a.bsp", "a"}, {"B\\cstrike\\maps\\", ""}});
    auto fromRoot = [](Path path) {
        path.erase(0, path.find_first_of("/\\"));
        path[0] = '/';
        return path;
    };
    struct CurrentFolder {
        std::filesystem::path previous = std::filesystem::current_path();
        ~CurrentFolder() { std::filesystem::current_path(previous); }
    } restore;
    const Path root = tree->at("");
    std::filesystem::current_path(std::filesystem::path(std::u8string(root.begin(), root.end())));

    SlotSnapshot slots;
    slots[0] = {true, fromRoot(tree->at("A"))};
    slots[1] = {true, "/." + fromRoot(tree->at("B"))};
    RecordingEffects effects;
    LinkObserver quiet;
    const SyncOutcome outcome = SyncWorker(slots, {}, tree->fs(), effects, effects, quiet).outcome;
#ifdef _WIN32
    EXPECT_EQ(outcome, SyncOutcome::Refused);
    EXPECT_EQ(effects.log, std::vector<std::string>{"error " + std::string(kDifferentVolumesMessage)});
    EXPECT_EQ(tree->read("B\\cstrike\\maps\\a.bsp"), "<missing>");
#else
    EXPECT_EQ(outcome, SyncOutcome::Completed);
    EXPECT_EQ(tree->read("B\\cstrike\\maps\\a.bsp"), "a");
#endif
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
    EXPECT_EQ(SyncWorker(slots, {}, fs, effects, effects, quiet).outcome, SyncOutcome::Refused);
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
        EXPECT_EQ(SyncWorker(slotsOf(*tree, checked), {}, tree->fs(), effects, effects, quiet).outcome, SyncOutcome::Completed);
        const std::string total = std::to_string(7 * count);
        EXPECT_EQ(effects.log, (std::vector<std::string>{"progress " + total + " 0", "lock", "steps " + total,
                                                          "done Готово!\n\nПапки уже одинаковы: менять было нечего.",
                                                          "unlock"}));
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
    EXPECT_EQ(SyncWorker(slotsOf(*tree, c.checked), {c.deleteZtmp}, tree->fs(), effects, effects, quiet).outcome,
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

void makeFolderLink(Tree& tree, const std::string& link, const std::string& target) {
    auto native = [](Path path) {
        std::replace(path.begin(), path.end(), '\\', '/');
        return std::filesystem::path(std::u8string(path.begin(), path.end()));
    };
    std::filesystem::create_directory_symlink(native(tree.at(target)), native(tree.at(link)));
}

// The folders the passes walk, in order, once each.
class WalkedFolders final : public LinkObserver {
public:
    void onCategoryStart(const Path& source, const ResourceCategory&) override {
        if (folders.empty() || folders.back() != source) folders.push_back(source);
    }
    std::vector<Path> folders;
};

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<std::tuple<Backend, Case>>& param) {
    return std::string(backendName(std::get<0>(param.param))) + "_" + std::get<1>(param.param).name;
}

struct ResolveCase {
    const char* name;
    std::pair<std::string, std::string> texts;  // slots 1 and 2
    std::vector<std::string> walked;            // as folders of the tree: pass 1's source, then pass 2's
    bool linkToB = false;                       // "L" is a folder link to "B"
};

class RunResolution : public ::testing::TestWithParam<std::tuple<Backend, ResolveCase>> {};
void PrintTo(const ResolveCase& c, std::ostream* out) { *out << c.name; }

// The passes walk each folder by its one canonical path, however the slot names it.
TEST_P(RunResolution, PassesWalkTheResolvedFolders) {
    const auto& [backend, c] = GetParam();
    auto tree = Tree::make(backend);
    tree->add({{"A\\cstrike\\maps\\a.bsp", "a"}, {"B\\cstrike\\maps\\", ""}, {"B\\cstrike\\sound\\", ""}});
    if (c.linkToB) makeFolderLink(*tree, "L", "B");
    // The root as the run names it; only what lies below it is the row's to say.
    const auto root = tree->fs().resolveFolder(tree->at(""));
    ASSERT_TRUE(root);
    SlotSnapshot slots;
    slots[0] = {true, tree->at(c.texts.first)};
    slots[1] = {true, tree->at(c.texts.second)};
    RecordingEffects effects;
    WalkedFolders walked;
    ASSERT_EQ(SyncWorker(slots, {}, tree->fs(), effects, effects, walked).outcome, SyncOutcome::Completed);
    std::vector<Path> expected;
    for (const auto& folder : c.walked) expected.push_back(*root + "\\" + folder);
    EXPECT_EQ(walked.folders, expected);
    EXPECT_EQ(tree->read("B\\cstrike\\maps\\a.bsp"), "a");
}

const ResolveCase kResolveCases[] = {
    {"DoubledAndTrailingSeparators", {"A\\", "\\B\\\\"}, {"B", "A"}},
};
// The in-memory side knows no "..", no letter case and no links.
const ResolveCase kResolveCasesOnDisk[] = {
    {"DotDotInTheText", {"B\\..\\A", "A\\..\\B\\."}, {"B", "A"}},
#ifdef _WIN32
    {"OtherLetterCase", {"a", "B"}, {"B", "A"}},
#else
    // Wine cannot make folder links (its CreateSymbolicLinkW does nothing).
    {"ThroughAFolderLink", {"A", "L"}, {"B", "A"}, true},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, RunResolution,
                         ::testing::Combine(::testing::ValuesIn(kAllBackends), ::testing::ValuesIn(kResolveCases)),
                         caseName<ResolveCase>);
INSTANTIATE_TEST_SUITE_P(OnDisk, RunResolution,
                         ::testing::Combine(::testing::Values(Backend::Real), ::testing::ValuesIn(kResolveCasesOnDisk)),
                         caseName<ResolveCase>);

// A folder this side cannot name by a canonical path is as good as missing.
TEST(RunResolution, FolderThatCannotBeResolvedCountsAsMissing) {
    class Unresolvable final : public PassThroughFileSystem {
    public:
        Unresolvable(FileSystem& inner, Path folder) : PassThroughFileSystem(inner), folder_(std::move(folder)) {}
        std::optional<Path> resolveFolder(const Path& folder) override {
            if (folder == folder_) return std::nullopt;
            return inner().resolveFolder(folder);
        }

    private:
        Path folder_;
    };
    auto tree = Tree::make(Backend::Memory);
    tree->add({{"A\\cstrike\\maps\\a.bsp", "a"}, {"B\\", ""}, {"C\\", ""}});
    auto before = tree->snapshot();
    Unresolvable fs(tree->fs(), tree->at("C"));
    RecordingEffects effects;
    LinkObserver quiet;
    EXPECT_EQ(SyncWorker(slotsOf(*tree, {{1, "A"}, {2, "B"}, {6, "C"}}), {}, fs, effects, effects, quiet).outcome, SyncOutcome::Refused);
    EXPECT_EQ(effects.log, std::vector<std::string>{"error Папка №6 не существует"});
    EXPECT_EQ(tree->snapshot(), before);
}

struct NestCase {
    const char* name;
    std::vector<std::pair<int, std::string>> checked;  // slot, folder of the tree
    std::string message;                              // "" = the run completes
    bool linkToInner = false;                         // "L" is a folder link to A's inner folder
};

class RunNesting : public ::testing::TestWithParam<std::tuple<Backend, NestCase>> {};
void PrintTo(const NestCase& c, std::ostream* out) { *out << c.name; }

// A game folder inside another is refused before anything changes; names that merely share their
// first letters are not nested, and two texts of one folder keep running as before.
TEST_P(RunNesting, NestedFoldersAreRefusedBeforeAnythingChanges) {
    const auto& [backend, c] = GetParam();
    auto tree = Tree::make(backend);
    tree->add({{"A\\cstrike\\maps\\a.bsp", "a"}, {"A\\cstrike\\maps\\inner\\cstrike\\", ""}, {"A1\\cstrike\\", ""},
               {"B\\cstrike\\maps\\b.bsp", "b"}});
    if (c.linkToInner) makeFolderLink(*tree, "L", "A\\cstrike\\maps\\inner");
    const auto before = tree->snapshot();
    RecordingEffects effects;
    LinkObserver quiet;
    const auto outcome = SyncWorker(slotsOf(*tree, c.checked), {}, tree->fs(), effects, effects, quiet).outcome;
    if (c.message.empty()) {
        EXPECT_EQ(outcome, SyncOutcome::Completed);
        return;
    }
    EXPECT_EQ(outcome, SyncOutcome::Refused);
    EXPECT_EQ(effects.log, std::vector<std::string>{"error " + c.message});
    EXPECT_EQ(tree->snapshot(), before);
}

const NestCase kNestCases[] = {
    {"InnerInTheSecondSlot", {{1, "A"}, {2, "A\\cstrike\\maps\\inner"}}, "Папка №2 находится внутри папки №1!"},
    {"OuterInALaterSlot", {{2, "A\\cstrike\\maps\\inner"}, {5, "B"}, {7, "A"}}, "Папка №2 находится внутри папки №7!"},
    {"SharedFirstLettersAreNotNesting", {{1, "A"}, {2, "A1"}}, ""},
    {"TwoTextsOfOneFolderAreNotNesting", {{1, "A"}, {2, "A\\"}, {3, "B"}}, ""},
};
const NestCase kNestCasesOnDisk[] = {
    {"InnerThroughDotDot", {{1, "B\\..\\A\\cstrike\\maps\\inner"}, {2, "A"}}, "Папка №1 находится внутри папки №2!"},
#ifdef _WIN32
    {"InnerInOtherLetterCase", {{1, "a\\CSTRIKE\\maps\\inner"}, {2, "A"}}, "Папка №1 находится внутри папки №2!"},
#else
    {"InnerThroughAFolderLink", {{1, "A"}, {2, "L"}}, "Папка №2 находится внутри папки №1!", true},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, RunNesting,
                         ::testing::Combine(::testing::ValuesIn(kAllBackends), ::testing::ValuesIn(kNestCases)),
                         caseName<NestCase>);
INSTANTIATE_TEST_SUITE_P(OnDisk, RunNesting,
                         ::testing::Combine(::testing::Values(Backend::Real), ::testing::ValuesIn(kNestCasesOnDisk)),
                         caseName<NestCase>);

struct LockCase {
    const char* name;
    bool dryRun;
    std::string heldElsewhere;  // folder of the tree that another run holds, by this text
    std::string message;
};

class RunLocks : public ::testing::TestWithParam<std::tuple<Backend, LockCase>> {};
void PrintTo(const LockCase& c, std::ostream* out) { *out << c.name; }

// A folder another run holds (in this process or any other: each lock is its own) refuses the
// run before anything changes or the window is locked; a dry run asks for the same locks.
TEST_P(RunLocks, FolderHeldByAnotherRunIsRefused) {
    const auto& [backend, c] = GetParam();
    auto tree = Tree::make(backend);
    tree->add({{"A\\cstrike\\maps\\a.bsp", "a"}, {"B\\cstrike\\maps\\b.bsp", "b"}, {"C\\", ""}});
    const auto before = tree->snapshot();
    FsStatus why;
    auto other = tree->lockAsAnotherRun(c.heldElsewhere, &why);
    ASSERT_TRUE(other) << why.nativeError;
    FileSystem& fs = tree->fs();
    const SyncOptions options{.dryRun = c.dryRun};
    RecordingEffects effects;
    LinkObserver quiet;
    EXPECT_EQ(SyncWorker(slotsOf(*tree, {{1, "A"}, {2, "B"}, {4, "C"}}), options, fs, effects, effects, quiet).outcome,
              SyncOutcome::Refused);
    EXPECT_EQ(effects.log, std::vector<std::string>{"error " + c.message});
    EXPECT_EQ(tree->snapshot(), before);

    other.reset();
    effects.log.clear();
    EXPECT_EQ(SyncWorker(slotsOf(*tree, {{1, "A"}, {2, "B"}, {4, "C"}}), options, fs, effects, effects, quiet).outcome,
              SyncOutcome::Completed)
        << "released with its owner";
}

const LockCase kLockCases[] = {
    {"SecondFolder", false, "B", "Папка №2 сейчас занята другим запуском Тандемира!"},
    {"HeldUnderAnotherText", false, "A\\", "Папка №1 сейчас занята другим запуском Тандемира!"},
    {"DryRun", true, "C", "Папка №4 сейчас занята другим запуском Тандемира!"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunLocks,
                         ::testing::Combine(::testing::ValuesIn(kAllBackends), ::testing::ValuesIn(kLockCases)),
                         caseName<LockCase>);

// While the passes link, every folder is held; once the linking is done, none is, even while the
// completion message is still up.
TEST(RunLocks, FoldersAreHeldExactlyWhileLinking) {
    class Probe final : public PassThroughGameFolders {
    public:
        Probe(std::unique_ptr<GameFolders> inner, Tree& tree, std::vector<bool>& heldWhileLinking)
            : PassThroughGameFolders(std::move(inner)), tree_(tree), heldWhileLinking_(heldWhileLinking) {}
        std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask, FsStatus* why) override {
            if (!probed_) {
                probed_ = true;
                heldWhileLinking_ = allHeld(tree_);
            }
            return inner().list(folder, mask, why);
        }
        // Which of the folders another run could not take now.
        static std::vector<bool> allHeld(Tree& tree) {
            std::vector<bool> held;
            for (const std::string folder : {"A", "B", "C"}) {
                FsStatus why;
                auto lock = tree.lockAsAnotherRun(folder, &why);
                held.push_back(!lock && why.kind == FsStatus::Kind::InUse);
            }
            return held;
        }

    private:
        Tree& tree_;
        std::vector<bool>& heldWhileLinking_;
        bool probed_ = false;
    };
    class DoneProbe final : public NoMessages {
    public:
        explicit DoneProbe(Tree& tree) : tree_(tree) {}
        void showDone(const RunCounts&) override { heldAtDone = Probe::allHeld(tree_); }
        std::vector<bool> heldAtDone;

    private:
        Tree& tree_;
    };
    for (Backend backend : {Backend::Memory, Backend::Real}) {
        SCOPED_TRACE(backendName(backend));
        auto tree = Tree::make(backend);
        tree->add({{"A\\cstrike\\maps\\a.bsp", "a"}, {"B\\", ""}, {"C\\", ""}});
        std::vector<bool> heldWhileLinking;
        WrappedGames fs = wrapEach<Probe>(tree->fs(), *tree, heldWhileLinking);
        DoneProbe effects(*tree);
        NoProgress progress;
        LinkObserver quiet;
        ASSERT_EQ(SyncWorker(slotsOf(*tree, {{1, "A"}, {3, "B"}, {9, "C"}}), {}, fs, progress, effects, quiet).outcome,
                  SyncOutcome::Completed);
        EXPECT_EQ(heldWhileLinking, (std::vector<bool>{true, true, true}));
        EXPECT_EQ(effects.heldAtDone, (std::vector<bool>{false, false, false}));
    }
}

// Any other reason a folder cannot be held refuses the run too, with the system's own words.
TEST(RunLocks, FolderThatCannotBeHeldIsRefusedWithTheSystemsReason) {
    class Unlockable final : public PassThroughGameFolders {
    public:
        using PassThroughGameFolders::PassThroughGameFolders;
        std::unique_ptr<FolderLock> lock(std::size_t root, FsStatus* why) override {
            if (roots()[root].ends_with("B")) {
                *why = FsStatus::failure(FsStatus::Kind::AccessDenied);
                return nullptr;
            }
            return inner().lock(root, why);
        }
    };
    auto tree = Tree::make(Backend::Memory);
    tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\a.bsp", "a"}, {"B\\", ""}});
    const auto before = tree->snapshot();
    WrappedGames fs = wrapEach<Unlockable>(tree->fs());
    RecordingEffects effects;
    LinkObserver quiet;
    EXPECT_EQ(SyncWorker(slotsOf(*tree, {{2, "A"}, {3, "B"}}), {}, fs, effects, effects, quiet).outcome, SyncOutcome::Refused);
    const int code = FsStatus::failure(FsStatus::Kind::AccessDenied).nativeError;
    EXPECT_EQ(effects.log, std::vector<std::string>{"error Папка №3 недоступна: " + systemErrorText(code)});
    EXPECT_EQ(tree->snapshot(), before);
    // What slot 2's folder took was given back.
    EXPECT_TRUE(tree->lockAsAnotherRun("A"));
}

// A game running from a marked folder is refused before anything changes; a program beside the
// folders, or in a folder whose name only begins like one, is not a game of theirs.
TEST(RunChecks, RunningGameIsRefusedBeforeAnythingChanges) {
    struct Case {
        const char* what;
        std::vector<std::string> running;  // relative to the tree, or absolute from "/" or a drive
        const char* refusal;               // null: the run completes
    };
    const Case cases[] = {
        {"the game of slot 2", {"B\\hl.exe"}, "Из папки №2 запущена игра или сервер. Закройте их и повторите синхронизацию!"},
        {"a server below slot 1", {"X\\notepad.exe", "A\\bin\\hlds.exe"},
         "Из папки №1 запущена игра или сервер. Закройте их и повторите синхронизацию!"},
        {"a folder whose name begins alike", {"B2\\hl.exe"}, nullptr},
        {"nothing of theirs", {"X\\hl.exe"}, nullptr},
    };
    for (Backend backend : kAllBackends) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(backendName(backend)) + ": " + c.what);
            auto tree = Tree::make(backend);
            tree->add({{"A\\cstrike\\maps\\a.bsp", "a"}, {"A\\bin\\", ""}, {"B\\cstrike\\maps\\", ""},
                       {"B2\\", ""}, {"X\\", ""}});
            const auto root = tree->fs().resolveFolder(tree->at(""));
            ASSERT_TRUE(root);
            FixedPrograms programs;
            for (const auto& file : c.running) programs.files.push_back(*root + "\\" + file);
            const auto before = tree->snapshot();
            RecordingEffects effects;
            LinkObserver quiet;
            const SyncResult result = SyncWorker(slotsOf(*tree, {{1, "A"}, {2, "B"}}),
                                                 {.runningPrograms = &programs}, tree->fs(), effects, effects, quiet);
            EXPECT_EQ(programs.asked, 1);
            if (c.refusal) {
                EXPECT_EQ(result.outcome, SyncOutcome::Refused);
                EXPECT_EQ(effects.log, std::vector<std::string>{std::string("error ") + c.refusal});
                EXPECT_EQ(tree->snapshot(), before);
            } else {
                EXPECT_EQ(result.outcome, SyncOutcome::Completed);
                EXPECT_EQ(tree->read("B\\cstrike\\maps\\a.bsp"), "a");
            }
        }
    }
}

// A game whose resource folders this process may not add names to is refused before anything
// changes, naming its slot; where a resource folder is missing, the folder it would be made in is
// asked instead.
TEST(RunChecks, FolderWithoutRightsIsRefusedBeforeAnythingChanges) {
    struct Case {
        const char* what;
        std::vector<std::string> denied;  // relative to the tree
        const char* refusal;              // null: the run completes
    };
    const Case cases[] = {
        {"slot 2's maps", {"B\\cstrike\\maps"}, "Нет прав на изменение папки №2."},
        // Slot 2 has no sound folder: the run would make it in cstrike.
        {"slot 2's cstrike, where sound would be made", {"B\\cstrike"}, "Нет прав на изменение папки №2."},
        {"slot 1's wad folder", {"A\\cstrike"}, "Нет прав на изменение папки №1."},
        {"a folder outside the resources", {"B"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tree = Tree::make(Backend::Memory);
        tree->add({{"A\\cstrike\\maps\\a.bsp", "a"}, {"A\\cstrike\\sound\\s.wav", "s"}, {"B\\cstrike\\maps\\", ""}});
        const auto root = tree->fs().resolveFolder(tree->at(""));
        ASSERT_TRUE(root);
        FixedRights rights;
        for (const auto& folder : c.denied) rights.denied.insert(*root + "\\" + folder);
        const auto before = tree->snapshot();
        RecordingEffects effects;
        LinkObserver quiet;
        const SyncResult result = SyncWorker(slotsOf(*tree, {{1, "A"}, {2, "B"}}), {.folderRights = &rights},
                                             tree->fs(), effects, effects, quiet);
        if (c.refusal) {
            EXPECT_EQ(result.outcome, SyncOutcome::Refused);
            EXPECT_EQ(result.message, c.refusal);
            EXPECT_EQ(effects.log, std::vector<std::string>{std::string("error ") + c.refusal});
            EXPECT_EQ(tree->snapshot(), before);
        } else {
            EXPECT_EQ(result.outcome, SyncOutcome::Completed);
            EXPECT_EQ(tree->read("B\\cstrike\\sound\\s.wav"), "s");
        }
    }
}

// What the linking did comes back with the run, the failures the engine cannot avoid among it, and
// the completion message says both after "Готово!", each failure naming what stands in the way.
TEST(RunResult, CountsAndFailuresComeBackWithTheRun) {
    for (Backend backend : kAllBackends) {
        SCOPED_TRACE(backendName(backend));
        auto tree = Tree::make(backend);
        // A folder in one game where the other has a file of that name: neither can become the other.
        tree->add({{"A\\cstrike\\maps\\a.bsp", "a"}, {"A\\cstrike\\maps\\x.bsp", "x"},
                   {"B\\cstrike\\maps\\b.bsp", "b"}, {"B\\cstrike\\maps\\x.bsp\\", ""}});
        RecordingEffects effects;
        LinkObserver quiet;
        const SyncResult result = SyncWorker(slotsOf(*tree, {{1, "A"}, {2, "B"}}), {}, tree->fs(), effects, effects, quiet);
        EXPECT_EQ(result.outcome, SyncOutcome::Completed);
        EXPECT_EQ(result.message, "Готово!");
        EXPECT_EQ(result.counts[RunAction::Link], 2u);
        ASSERT_EQ(result.counts.failureCount, 1u);
        const std::string done = completionMessage(result.counts);
        EXPECT_TRUE(done.starts_with("Готово!\n\n2 ссылки созданы\n\nНе удалось выполнить 1 операцию:")) << done;
        // Game 2's folder cannot be made in game 1, where a file stands, nor game 1's file linked into
        // game 2: one conflict, naming both games.
        const std::string line = failureLine(result.counts.failures[0]);
        EXPECT_NE(done.find(line), std::string::npos) << done;
        EXPECT_TRUE(line.starts_with("в папке №1 на месте папки стоит файл ")) << line;
        EXPECT_NE(line.find("x.bsp, а в папке №2 это папка — переименуйте или уберите одно из двух и запустите "
                            "синхронизацию снова (код "),
                  std::string::npos)
            << line;
        EXPECT_EQ(effects.log[effects.log.size() - 2], "done " + done);
    }
}

// One cause, one line: the run meets a conflict from both games, a file another program holds as a
// source and as a target, and every file inside a folder it could not make after that folder. The
// message, the text report and the JSON all read the same counts.
TEST(RunResult, EachFailureIsToldOncePerCause) {
    struct Case {
        const char* what;
        std::vector<FileSpec> files;
        std::vector<std::string> failingFolders;  // folders whose making fails, below the tree
        std::vector<std::string> held;            // files another program holds
        std::vector<std::string> lines;           // each failure's line up to its code, @ for the tree
    };
    const std::string conflictCode = " (код ";
    const std::string kRemoveOne = " — переименуйте или уберите одно из двух и запустите синхронизацию снова";
    const Case cases[] = {
        {"a file in game 1, a folder of three files in game 2",
         {{"A\\cstrike\\maps\\x", "x"}, {"B\\cstrike\\maps\\x\\1.bsp", "1"}, {"B\\cstrike\\maps\\x\\2.bsp", "2"},
          {"B\\cstrike\\maps\\x\\3.bsp", "3"}},
         {},
         {},
         {"в папке №1 на месте папки стоит файл @A\\cstrike\\maps\\x, а в папке №2 это папка с 3 файлами" + kRemoveOne}},
        {"a folder of three files in game 1, a file in game 2",
         {{"A\\cstrike\\maps\\x\\1.bsp", "1"}, {"A\\cstrike\\maps\\x\\2.bsp", "2"}, {"A\\cstrike\\maps\\x\\3.bsp", "3"},
          {"B\\cstrike\\maps\\x", "x"}},
         {},
         {},
         {"в папке №1 на месте файла стоит папка @A\\cstrike\\maps\\x с 3 файлами, а в папке №2 это файл" + kRemoveOne}},
        {"a folder that cannot be made, with two files and a folder of one more",
         {{"A\\cstrike\\sound\\s.wav", "s"}, {"B\\cstrike\\sound\\s.wav", "s"},
          {"B\\cstrike\\sound\\new\\1.wav", "1"}, {"B\\cstrike\\sound\\new\\2.wav", "2"},
          {"B\\cstrike\\sound\\new\\deep\\3.wav", "3"}},
         {"A\\cstrike\\sound\\new"},
         {},
         {"создание папки: @A\\cstrike\\sound\\new и 3 файлов в ней"}},
        {"a held map, met as a source and as a target",
         {{"A\\cstrike\\maps\\x.bsp", "AAAA"}, {"B\\cstrike\\maps\\x.bsp", "BBBB"}, {"C\\cstrike\\maps\\x.bsp", "CCCC"}},
         {},
         {"A\\cstrike\\maps\\x.bsp"},
         // Game 2's map was to take its name: the line says whose, and what to do.
         {"@A\\cstrike\\maps\\x.bsp ← файл из папки №2: файл открыт другой программой — закройте её (игру, "
          "сервер, редактор) и запустите синхронизацию снова"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto tree = Tree::make(Backend::Memory);
        tree->add(c.files);
        for (const auto& folder : c.failingFolders) tree->memory()->failOn(FsOp::CreateFolder, tree->at(folder));
        for (const auto& file : c.held) tree->memory()->holdOpen(tree->at(file));
        std::vector<std::pair<int, std::string>> checked{{1, "A"}, {2, "B"}};
        if (std::any_of(c.files.begin(), c.files.end(), [](const FileSpec& f) { return f.path.starts_with("C\\"); })) {
            checked.push_back({3, "C"});
        }
        RecordingEffects effects;
        LinkObserver quiet;
        const SyncResult result = SyncWorker(slotsOf(*tree, checked), {}, tree->fs(), effects, effects, quiet);
        ASSERT_EQ(result.counts.failureCount, c.lines.size());
        ASSERT_EQ(result.counts.failures.size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            std::string expected = c.lines[i];
            expected = shownPath(expected.replace(expected.find('@'), 1, tree->at("")));
            const std::string line = failureLine(result.counts.failures[i]);
            EXPECT_EQ(line.substr(0, line.find(conflictCode)), expected);
        }
        EXPECT_NE(completionMessage(result.counts).find("Не удалось выполнить 1 операцию:"), std::string::npos);
    }
}

// A cause the player can remove is told with what to do, the path first and the system's text after
// ours; what the player cannot act on keeps the operation's name.
TEST(RunResult, EachFailureSaysWhatToDo) {
#ifdef _WIN32
    const int held = 32, noRights = 5, noSpace = 112, exists = 183;  // ERROR_SHARING_VIOLATION, …
#else
    const int held = EBUSY, noRights = EACCES, noSpace = ENOSPC, exists = EEXIST;
#endif
    const int other = FsStatus::failure(FsStatus::Kind::Other).nativeError;
    const std::string map = shownPath("M:\\cs1\\cstrike\\sound\\ak47-1.wav");
    const std::string env = shownPath("M:\\cs2\\cstrike\\gfx\\env");
    struct Row {
        const char* what;
        RunFailure failure;
        WorkKind work;
        std::string line;  // up to the system's code
    };
    const Row rows[] = {
        {"a held file game 2's file was to replace",
         {.op = FsOp::Rename, .path = "M:\\cs1\\cstrike\\sound\\ak47-1.wav", .nativeError = held, .fromSlot = 2},
         WorkKind::Sync,
         map + " ← файл из папки №2: файл открыт другой программой — закройте её (игру, сервер, редактор) и "
               "запустите синхронизацию снова"},
        {"a held file while a game gets its own copies",
         {.op = FsOp::Rename, .path = "M:\\cs1\\cstrike\\sound\\ak47-1.wav", .nativeError = held},
         WorkKind::Detach,
         map + ": файл открыт другой программой — закройте её (игру, сервер, редактор) и сделайте отдельные копии "
               "снова"},
        {"a folder it may not make, and the files that could not go in",
         {.op = FsOp::CreateFolder, .path = "M:\\cs2\\cstrike\\gfx\\env", .nativeError = noRights, .filesInside = 12},
         WorkKind::Sync,
         env + " и 12 файлов в ней: нет прав на изменение — запустите Тандемир от имени администратора или "
               "проверьте разрешения папки"},
        {"a file it may not read to compare",
         {.op = FsOp::Read, .path = "M:\\cs1\\cstrike\\sound\\ak47-1.wav", .nativeError = noRights},
         WorkKind::Sync,
         map + ": нет прав на чтение — запустите Тандемир от имени администратора или проверьте разрешения папки"},
        {"a full disk",
         {.op = FsOp::CreateFolder, .path = "M:\\cs2\\cstrike\\gfx\\env", .nativeError = noSpace},
         WorkKind::Sync,
         env + ": на диске не хватает места — освободите место и запустите синхронизацию снова"},
        {"a folder of one game where the other has a file",
         {.op = FsOp::Link, .path = "M:\\cs2\\cstrike\\gfx\\env", .nativeError = exists, .obstacle = Obstacle::Folder,
          .slot = 2, .otherSlot = 1, .filesInside = 3},
         WorkKind::Sync,
         "в папке №2 на месте файла стоит папка " + env + " с 3 файлами, а в папке №1 это файл — переименуйте или "
               "уберите одно из двух и запустите синхронизацию снова"},
        {"anything else: the operation and its path",
         {.op = FsOp::Identify, .path = "M:\\cs1\\cstrike\\sound\\ak47-1.wav", .nativeError = other},
         WorkKind::Sync,
         "проверка файла: " + map},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string code = std::to_string(row.failure.nativeError);
        EXPECT_EQ(failureLine(row.failure, row.work),
                  row.line + " (код " + code + ": " + systemErrorText(row.failure.nativeError) + ")");
    }
}

// The three games: one sound in each, game 2's and game 3's alike, game 1's its own. By size
// alone pass 1 gives game 1's name game 2's file and then game 3's, and pass 2 game 2's name game 3's
// file: two copies given up, counted once each, and one line per name saying whose file takes it. With
// the bytes compared, game 1's sound stays, told once with the game it differs from.
TEST(RunResult, EachCopyGivenUpCountsOnceAndEachNameIsOneLine) {
    struct Lines final : NameChanges {
        void onChange(const NameChange& change) override { lines.push_back(changeLine(change)); }
        std::vector<std::string> lines;
    };
    const std::string wav = "cstrike\\sound\\weapons\\awp-1.wav";
    for (const bool compare : {false, true}) {
        for (const bool dryRun : {true, false}) {
            SCOPED_TRACE(std::string(compare ? "compared" : "by size") + (dryRun ? ", dry run" : ", run"));
            auto tree = Tree::make(Backend::Memory);
            tree->add({{"A\\" + wav, "mine"}, {"B\\" + wav, "wave"}, {"C\\" + wav, "wave"}});
            RecordingEffects effects;
            LinkObserver quiet;
            Lines names;
            const SyncResult result = SyncWorker(slotsOf(*tree, {{1, "A"}, {2, "B"}, {3, "C"}}),
                                                 {.verifyContent = compare, .dryRun = dryRun, .changes = &names},
                                                 tree->fs(), effects, effects, quiet);
            auto at = [&](const std::string& game) { return shownPath(tree->at(game + "\\" + wav)); };
            if (!compare) {
                EXPECT_EQ(result.counts[RunAction::Replace], 2u);
                EXPECT_EQ(result.counts.bytesReclaimed, 8u);
                EXPECT_EQ(names.lines,
                          (std::vector<std::string>{"замена копии ссылкой: " + at("A") + " (4 байта) ← файл из папки №3",
                                                    "замена копии ссылкой: " + at("B") + " (4 байта) ← файл из папки №3"}));
                if (!dryRun) EXPECT_EQ(tree->read("A\\" + wav), "wave");
            } else {
                EXPECT_EQ(result.counts[RunAction::Replace], 0u);
                EXPECT_EQ(result.counts[RunAction::KeepOtherContent], 2u) << "(1, 2) and (1, 3), each once";
                EXPECT_EQ(names.lines,
                          (std::vector<std::string>{"оставлен (иное содержимое): " + at("A") + " (4 байта) ≠ файл из папки №2",
                                                    "оставлен (иное содержимое): " + at("A") + " (4 байта) ≠ файл из папки №3"}));
                ASSERT_EQ(result.counts.keptPairs.size(), 2u);
                EXPECT_EQ(result.counts.keptPairs[1].otherSlot, 3);
                if (!dryRun) {
                    EXPECT_EQ(tree->read("A\\" + wav), "mine");
                    EXPECT_EQ(effects.log[effects.log.size() - 2],
                              "done Готово!\n\n2 одноимённых файла с другим содержимым оставлены как есть\n\n"
                              "Оставлены как есть, содержимое другое:\n" +
                                  at("A") + " (4 байта) ≠ файл из папки №2\n" + at("A") + " (4 байта) ≠ файл из папки №3");
                }
            }
        }
    }
}

TEST(RunResult, RussianCountsAgreeWithTheirNumbers) {
    struct Case {
        std::uint64_t count;
        const char* word;
    };
    const RussianForms links{"ссылка", "ссылки", "ссылок"};
    for (const Case& c : {Case{0, "ссылок"}, Case{1, "ссылка"}, Case{2, "ссылки"}, Case{4, "ссылки"},
                          Case{5, "ссылок"}, Case{11, "ссылок"}, Case{12, "ссылок"}, Case{14, "ссылок"},
                          Case{21, "ссылка"}, Case{22, "ссылки"}, Case{111, "ссылок"}, Case{1001, "ссылка"}}) {
        EXPECT_EQ(russianPlural(c.count, links), c.word) << c.count;
    }
}

TEST(RunResult, CompletionMessageSaysWhatTheRunDid) {
    struct Case {
        const char* what;
        RunCounts counts;
        const char* message;
        const char* planned;  // the check without changes says the same as a plan
    };
    auto counts = [](std::initializer_list<std::pair<RunAction, int>> done, std::uint64_t bytes) {
        RunCounts c;
        for (auto [action, n] : done) {
            for (int i = 0; i < n; ++i) c.add(action);
        }
        c.bytesReclaimed = bytes;
        return c;
    };
    const Case cases[] = {
        {"nothing to do", {}, "Готово!\n\nПапки уже одинаковы: менять было нечего.", "Папки уже одинаковы: менять нечего."},
        // The run: a 3 MB copy replaced, two .ztmp files deleted, a map of another size kept.
        {"the player's run",
         counts({{RunAction::Replace, 1}, {RunAction::DeleteZtmp, 2}, {RunAction::KeepOtherSize, 1}}, 3u << 20),
         "Готово!\n\n1 копия заменена ссылкой\n1 одноимённый файл другого размера оставлен как есть\n"
         "2 файла .ztmp удалены\nОсвобождено места: 3,0 МБ",
         "1 копия будет заменена ссылкой\n1 одноимённый файл другого размера останется как есть\n"
         "2 файла .ztmp будут удалены\nОсвободится места: 3,0 МБ"},
        {"many",
         counts({{RunAction::Link, 25}, {RunAction::Replace, 11}, {RunAction::CreateFolder, 3}}, 1536),
         "Готово!\n\n25 ссылок создано\n11 копий заменено ссылками\n3 папки созданы\nОсвобождено места: 1,5 КБ",
         "25 ссылок будет создано\n11 копий будет заменено ссылками\n3 папки будут созданы\nОсвободится места: 1,5 КБ"},
        // Written as the tool writes them: digits grouped with a no-break space, gigabytes.
        {"large", counts({{RunAction::Link, 31204}}, 82731257856),
         "Готово!\n\n31\u00A0204 ссылки созданы\nОсвобождено места: 77,05 ГБ",
         "31\u00A0204 ссылки будут созданы\nОсвободится места: 77,05 ГБ"},
        {"one link, two kept for their bytes",
         counts({{RunAction::Link, 1}, {RunAction::KeepOtherContent, 2}}, 0),
         "Готово!\n\n1 ссылка создана\n2 одноимённых файла с другим содержимым оставлены как есть",
         "1 ссылка будет создана\n2 одноимённых файла с другим содержимым останутся как есть"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(completionMessage(c.counts), c.message);
        EXPECT_EQ(whatTheRunDid(c.counts, Tense::Planned), c.planned);
    }
    RunCounts failed;
    failed.addFailure({FsOp::Identify, "M:\\g\\f", FsStatus::failure(FsStatus::Kind::Other).nativeError});
    EXPECT_EQ(whatTheRunDid(failed), "Ничего не изменено.");
    EXPECT_EQ(whatTheRunDid(failed, Tense::Planned), "Ничего не будет изменено.");
    EXPECT_TRUE(failureSummary(failed, Tense::Planned).starts_with("\n\nНе удастся выполнить 1 операцию:\n"));
    EXPECT_TRUE(failureSummary(failed).starts_with("\n\nНе удалось выполнить 1 операцию:\n"));
    EXPECT_EQ(failureSummary(RunCounts{}), "");
}

TEST(RunResult, CompletionMessageNamesTheFirstFailures) {
    RunCounts counts;
    const int code = FsStatus::failure(FsStatus::Kind::Other).nativeError;
    for (int i = 0; i < 7; ++i) counts.addFailure({FsOp::Link, "M:\\g\\f" + std::to_string(i), code});
    std::string expected = "Готово!\n\nНичего не изменено.\n\nНе удалось выполнить 7 операций:";
    for (int i = 0; i < 5; ++i) expected += "\n" + failureLine(counts.failures[static_cast<std::size_t>(i)]);
    EXPECT_EQ(completionMessage(counts, 5), expected + "\n…и ещё 2 ошибки");
    EXPECT_TRUE(completionMessage(counts, 6).ends_with("\n…и ещё 1 ошибка"));
    EXPECT_EQ(failureLine(counts.failures[0]), "создание ссылки: " + shownPath("M:\\g\\f0") + " (код " +
                                                  std::to_string(code) + ": " + systemErrorText(code) + ")");
    counts.failures.resize(1);
    counts.failureCount = 1;
    EXPECT_TRUE(completionMessage(counts).find("Не удалось выполнить 1 операцию:") != std::string::npos);
}

// A stop asked for while a file is being replaced lets that replacement finish, and the run ends
// before the next name: no temporary name left, no name lost, no completion message.
TEST(RunStop, StopsBetweenTwoFilesNeverInsideAReplacement) {
    // Asks to stop as the third replacement begins (each holds its target first).
    class StopOnRename final : public PassThroughGameFolders {
    public:
        StopOnRename(std::unique_ptr<GameFolders> inner, std::atomic<bool>& stop, int& renames)
            : PassThroughGameFolders(std::move(inner)), stop_(stop), renames_(renames) {}
        std::unique_ptr<HeldFile> hold(const Path& path, FsStatus* why, HoldFor purpose) override {
            if (purpose == HoldFor::Changing && !isTemporaryPath(path) && ++renames_ == 3) stop_ = true;
            return inner().hold(path, why, purpose);
        }

    private:
        std::atomic<bool>& stop_;
        int& renames_;
    };
    for (Backend backend : kAllBackends) {
        SCOPED_TRACE(backendName(backend));
        auto tree = Tree::make(backend);
        std::vector<FileSpec> specs;
        for (int i = 0; i < 10; ++i) {
            const std::string name = "cstrike\\maps\\m" + std::to_string(i) + ".bsp";
            specs.push_back({"A\\" + name, "a" + std::to_string(i)});
            specs.push_back({"B\\" + name, "b" + std::to_string(i)});
        }
        tree->add(specs);
        std::atomic<bool> stop{false};
        int renames = 0;
        WrappedGames fs = wrapEach<StopOnRename>(tree->fs(), stop, renames);
        RecordingEffects effects;
        LinkObserver quiet;
        const SyncResult result =
            SyncWorker(slotsOf(*tree, {{1, "A"}, {2, "B"}}), {.stopRequest = &stop}, fs, effects, effects, quiet);
        EXPECT_EQ(result.outcome, SyncOutcome::Stopped);
        EXPECT_EQ(renames, 3);
        EXPECT_EQ(result.counts[RunAction::Replace], 3u);
        // The category under way makes no step: the bar stays where the run stopped.
        EXPECT_EQ(effects.log, (std::vector<std::string>{"progress 14 0", "lock", "steps 1", "unlock"}));
        const auto files = filesOf(tree->snapshot());
        EXPECT_EQ(files.size(), 20u);
        for (const auto& [path, contents] : files) EXPECT_FALSE(isTemporaryPath(path)) << path;
    }
}

}  // namespace
}  // namespace tandemir::testing

namespace tandemir::testing {
namespace {

// Two same-named files of other sizes are one pair, told once: pass 1 meets it from game 2's side,
// pass 2 from game 1's. With a third game of a third size, each pair with game 1 once.
TEST(RunCounts, ASameNamedFileOfAnotherSizeIsCountedOncePerPair) {
    for (Backend backend : kAllBackends) {
        SCOPED_TRACE(backendName(backend));
        for (const auto& [games, kept] : {std::pair{2, 1u}, std::pair{3, 2u}}) {
            auto tree = Tree::make(backend);
            std::vector<std::pair<int, std::string>> checked;
            for (int g = 0; g < games; ++g) {
                const std::string game(1, static_cast<char>('A' + g));
                tree->add(FileSpec{game + "\\cstrike\\maps\\x.bsp", std::string(static_cast<std::size_t>(g + 1), 'x')});
                checked.push_back({g + 1, game});
            }
            RecordingEffects effects;
            LinkObserver quiet;
            const SyncResult result = SyncWorker(slotsOf(*tree, checked), {}, tree->fs(), effects, effects, quiet);
            EXPECT_EQ(result.counts[RunAction::KeepOtherSize], kept) << games << " games";
        }
    }
}

}  // namespace
}  // namespace tandemir::testing
