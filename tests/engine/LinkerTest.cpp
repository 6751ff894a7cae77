// The linker's rules, each case a small tree before and the whole tree after one call, run on the
// in-memory file system and on the real one.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "support/TreeFixture.h"
#include "engine/link/ResourceLinker.h"

namespace tandemir::testing {
namespace {

// The folder texts of game folders named by their place in the tree.
std::vector<Path> pathsOf(const Tree& tree, const std::vector<std::string>& games) {
    std::vector<Path> paths;
    for (const auto& game : games) paths.push_back(tree.at(game));
    return paths;
}

struct LinkCase {
    const char* name;
    std::vector<FileSpec> before;
    std::string source;
    std::vector<std::string> targets;
    bool deleteZtmp;
    std::vector<std::string> after;
};

const std::vector<LinkCase>& linkCases() {
    static const std::vector<LinkCase> cases = {
        {"MissingNameIsLinked",
         {{"A\\cstrike\\maps\\de_dust.bsp", "dust"}, {"B\\cstrike\\maps\\", ""}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\de_dust.bsp|dust|A",
          "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\de_dust.bsp|dust|A"}},
        {"SameSizeOtherContentsIsReplaced",
         {{"A\\cstrike\\sound\\a.wav", "new!"}, {"B\\cstrike\\sound\\a.wav", "old!"}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\sound\\", "A\\cstrike\\sound\\a.wav|new!|A",
          "B\\", "B\\cstrike\\", "B\\cstrike\\sound\\", "B\\cstrike\\sound\\a.wav|new!|A"}},
        {"OtherSizeIsLeftAlone",
         {{"A\\cstrike\\sound\\a.wav", "long one"}, {"B\\cstrike\\sound\\a.wav", "short"}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\sound\\", "A\\cstrike\\sound\\a.wav|long one|.",
          "B\\", "B\\cstrike\\", "B\\cstrike\\sound\\", "B\\cstrike\\sound\\a.wav|short|."}},
        {"FileOnlyInTargetIsUntouched",
         {{"A\\cstrike\\models\\", ""}, {"B\\cstrike\\models\\mine.mdl", "mine"}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\models\\",
          "B\\", "B\\cstrike\\", "B\\cstrike\\models\\", "B\\cstrike\\models\\mine.mdl|mine|."}},
        {"ReadOnlyTargetIsReplacedAndReadOnlySourceLosesItsBit",
         {{"A\\cstrike\\maps\\x.bsp", "src", true}, {"B\\cstrike\\maps\\x.bsp", "tgt", true}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\x.bsp|src|A",
          "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\x.bsp|src|A"}},
        {"ReadOnlySourceKeepsItsBitWhenTheTargetGoesEasily",
         {{"A\\cstrike\\maps\\x.bsp", "src", true}, {"B\\cstrike\\maps\\x.bsp", "tgt"}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\x.bsp|src|A|ro",
          "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\x.bsp|src|A|ro"}},
        {"MissingCategoryMakesNoTargetFolder",
         {{"A\\cstrike\\", ""}, {"B\\", ""}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "B\\"}},
        {"EmptySubfoldersAreRecreatedInEveryTarget",
         {{"A\\cstrike\\sprites\\empty\\deeper\\", ""}, {"B\\", ""}, {"C\\cstrike\\", ""}},
         "A", {"B", "C"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\sprites\\", "A\\cstrike\\sprites\\empty\\",
          "A\\cstrike\\sprites\\empty\\deeper\\",
          "B\\",
          "C\\", "C\\cstrike\\", "C\\cstrike\\sprites\\", "C\\cstrike\\sprites\\empty\\",
          "C\\cstrike\\sprites\\empty\\deeper\\"}},
        // The folders on the way inside cstrike are made: a game without gfx gets its sky too.
        {"TargetWithoutGfxGetsGfxAndEnv",
         {{"A\\cstrike\\gfx\\env\\sky.tga", "sky"}, {"B\\cstrike\\", ""}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\gfx\\", "A\\cstrike\\gfx\\env\\",
          "A\\cstrike\\gfx\\env\\sky.tga|sky|A", "B\\", "B\\cstrike\\", "B\\cstrike\\gfx\\",
          "B\\cstrike\\gfx\\env\\", "B\\cstrike\\gfx\\env\\sky.tga|sky|A"}},
        // Without cstrike nothing is made on the way: the category's folder fails, as it always did.
        {"TargetWithoutCstrikeGetsNothing",
         {{"A\\cstrike\\gfx\\env\\sky.tga", "sky"}, {"B\\", ""}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\gfx\\", "A\\cstrike\\gfx\\env\\",
          "A\\cstrike\\gfx\\env\\sky.tga|sky|.", "B\\"}},
        {"ZtmpFilesAreDeletedOnlyWithTheOption",
         {{"A\\cstrike\\maps\\a.ztmp", "z"}, {"A\\cstrike\\maps\\.ztmp", "z"},
          {"A\\cstrike\\maps\\B.ZTMP", "Z"}, {"A\\cstrike\\maps\\ztmp", "4"},
          {"A\\cstrike\\maps\\ro.ztmp", "r", true}, {"B\\cstrike\\maps\\", ""}},
         "A", {"B"}, true,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\B.ZTMP|Z|A",
          "A\\cstrike\\maps\\ztmp|4|B",
          "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\B.ZTMP|Z|A",
          "B\\cstrike\\maps\\ztmp|4|B"}},
        {"ZtmpFilesAreLinkedWithoutTheOption",
         {{"A\\cstrike\\maps\\a.ztmp", "z"}, {"B\\cstrike\\maps\\", ""}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\a.ztmp|z|A",
          "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\a.ztmp|z|A"}},
        {"FolderInTargetWithAFilesNameStays",
         {{"A\\cstrike\\maps\\x.bsp", "x"}, {"B\\cstrike\\maps\\x.bsp\\", ""}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\x.bsp|x|.",
          "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\x.bsp\\"}},
        {"WadRowTakesOnlyTopLevelWadsOfAnyCase",
         {{"A\\cstrike\\halflife.wad", "w1"}, {"A\\cstrike\\DECALS.WAD", "w2"},
          {"A\\cstrike\\sub\\inner.wad", "w3"}, {"A\\cstrike\\x.wadx", "w4"},
          {"A\\cstrike\\liblist.gam", "g"}, {"B\\", ""}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\DECALS.WAD|w2|A", "A\\cstrike\\halflife.wad|w1|B",
          "A\\cstrike\\liblist.gam|g|.", "A\\cstrike\\sub\\", "A\\cstrike\\sub\\inner.wad|w3|.",
          "A\\cstrike\\x.wadx|w4|.",
          "B\\", "B\\cstrike\\", "B\\cstrike\\DECALS.WAD|w2|A", "B\\cstrike\\halflife.wad|w1|B"}},
        {"AlreadyLinkedNameIsLeftAsItIs",
         {{"A\\cstrike\\maps\\x.bsp", "x"}, {"B\\cstrike\\maps\\x.bsp", "@A\\cstrike\\maps\\x.bsp"}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\x.bsp|x|A",
          "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\x.bsp|x|A"}},
        {"StrayTemporaryNamesAreRemovedAndNeverLinked",
         {{"A\\cstrike\\maps\\x.bsp", "x"}, {"A\\cstrike\\maps\\~tandemir-tmp~x.bsp", "@A\\cstrike\\maps\\x.bsp"},
          {"B\\cstrike\\maps\\", ""}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\x.bsp|x|A",
          "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\x.bsp|x|A"}},
        {"StrayTemporaryNameInTheTargetDoesNotBlockAReplace",
         {{"A\\cstrike\\maps\\x.bsp", "new"}, {"B\\cstrike\\maps\\x.bsp", "old"},
          {"B\\cstrike\\maps\\~tandemir-tmp~x.bsp", "@B\\cstrike\\maps\\x.bsp"}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\x.bsp|new|A",
          "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\x.bsp|new|A"}},
        {"SeveralTargetsInListOrder",
         {{"A\\cstrike\\overviews\\de_dust.txt", "ov"}, {"B\\cstrike\\overviews\\de_dust.txt", "OV"},
          {"C\\cstrike\\overviews\\de_dust.txt", "other size"}},
         "A", {"B", "C"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\overviews\\", "A\\cstrike\\overviews\\de_dust.txt|ov|A",
          "B\\", "B\\cstrike\\", "B\\cstrike\\overviews\\", "B\\cstrike\\overviews\\de_dust.txt|ov|A",
          "C\\", "C\\cstrike\\", "C\\cstrike\\overviews\\", "C\\cstrike\\overviews\\de_dust.txt|other size|."}},
        {"NestedFoldersAreWalkedWithTheirFiles",
         {{"A\\cstrike\\sound\\weapons\\ak\\fire.wav", "bang"}, {"A\\cstrike\\sound\\ambience\\wind.wav", "wind"},
          {"B\\cstrike\\", ""}},
         "A", {"B"}, false,
         {"A\\", "A\\cstrike\\", "A\\cstrike\\sound\\", "A\\cstrike\\sound\\ambience\\",
          "A\\cstrike\\sound\\ambience\\wind.wav|wind|A", "A\\cstrike\\sound\\weapons\\",
          "A\\cstrike\\sound\\weapons\\ak\\", "A\\cstrike\\sound\\weapons\\ak\\fire.wav|bang|B",
          "B\\", "B\\cstrike\\", "B\\cstrike\\sound\\", "B\\cstrike\\sound\\ambience\\",
          "B\\cstrike\\sound\\ambience\\wind.wav|wind|A", "B\\cstrike\\sound\\weapons\\",
          "B\\cstrike\\sound\\weapons\\ak\\", "B\\cstrike\\sound\\weapons\\ak\\fire.wav|bang|B"}},
    };
    return cases;
}

struct Param {
    Backend backend;
    std::size_t index;
};

class LinkerRules : public ::testing::TestWithParam<Param> {};
void PrintTo(const Param& p, std::ostream* out) {
    *out << backendName(p.backend) << " " << linkCases()[p.index].name;
}

TEST_P(LinkerRules, TreeAfterOneCall) {
    const LinkCase& c = linkCases()[GetParam().index];
    auto tree = Tree::make(GetParam().backend);
    tree->add(c.before);
    int steps = 0;
    LinkObserver quiet;
    LinkResources(tree->fs(), tree->at(c.source), pathsOf(*tree, c.targets), LinkOptions{c.deleteZtmp}, quiet,
                  [&] { ++steps; });
    EXPECT_EQ(steps, 7);
    EXPECT_EQ(tree->snapshot(), c.after);
}

std::vector<Param> allParams() {
    std::vector<Param> params;
    for (Backend backend : kAllBackends) {
        for (std::size_t i = 0; i < linkCases().size(); ++i) params.push_back({backend, i});
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkerRules, ::testing::ValuesIn(allParams()),
                         [](const ::testing::TestParamInfo<Param>& param) {
                             return std::string(backendName(param.param.backend)) + "_" +
                                    linkCases()[param.param.index].name;
                         });

// The walk holds 20 levels: the category folder and 19 below it. Deeper folders are not entered
// (and not created in the targets), and the run says so.
TEST(LinkerDepth, FoldersBeyondTheWalksReachAreSkippedAndReported) {
    auto tree = Tree::make(Backend::Memory);
    std::string deep = "A\\cstrike\\models";
    for (int level = 1; level <= 21; ++level) deep += "\\d" + std::to_string(level);
    tree->add({{deep + "\\deepest.mdl", "x"}, {"A\\cstrike\\models\\d1\\shallow.mdl", "s"}, {"B\\cstrike\\", ""}});
    StatsObserver stats;
    LinkResources(tree->fs(), tree->at("A"), {tree->at("B")}, {}, stats, {});
    std::string reached = "B\\cstrike\\models";
    for (int level = 1; level <= 19; ++level) reached += "\\d" + std::to_string(level);
    EXPECT_TRUE(tree->fs().folderExists(tree->at(reached)));
    EXPECT_FALSE(tree->fs().folderExists(tree->at(reached + "\\d20")));
    EXPECT_EQ(tree->read("B\\cstrike\\models\\d1\\shallow.mdl"), "s");
    EXPECT_EQ(stats.counts()[RunAction::SkipTooDeep], 1u);
}

// What the summary counts, on one call that does a bit of everything.
TEST(LinkerCounts, EveryKindOfActionIsCounted) {
    auto tree = Tree::make(Backend::Memory);
    tree->add({{"A\\cstrike\\maps\\new.bsp", "n"},
               {"A\\cstrike\\maps\\same.bsp", "1234"},
               {"A\\cstrike\\maps\\shared.bsp", "abcd"},
               {"A\\cstrike\\maps\\big.bsp", "big"},
               {"A\\cstrike\\maps\\junk.ztmp", "z"},
               {"B\\cstrike\\maps\\same.bsp", "5678"},
               {"B\\cstrike\\maps\\shared.bsp", "efgh"},
               {"C\\cstrike\\maps\\shared.bsp", "@B\\cstrike\\maps\\shared.bsp"},
               {"B\\cstrike\\maps\\big.bsp", "bigger"}});
    StatsObserver stats;
    LinkResources(tree->fs(), tree->at("A"), {tree->at("B")}, LinkOptions{true}, stats, {});
    const RunCounts& s = stats.counts();
    EXPECT_EQ(s[RunAction::Link], 1u);
    // Two names replaced, one copy given up: same.bsp lost its last name; shared.bsp lives on in C.
    EXPECT_EQ(s[RunAction::Replace], 1u);
    EXPECT_EQ(s[RunAction::KeepOtherSize], 1u);
    EXPECT_EQ(s[RunAction::DeleteZtmp], 1u);
    EXPECT_EQ(s.bytesReclaimed, 4u);
    EXPECT_EQ(s.failureCount, 0u);
}

}  // namespace
}  // namespace tandemir::testing

namespace tandemir::testing {
namespace {

// Folders already in step: the listings tell everything, so no name is queried on its own (on
// Windows each such query opens the file).
class LinkerQueries : public ::testing::TestWithParam<Backend> {};

TEST_P(LinkerQueries, FoldersInStepNeedNoQueryPerName) {
    auto tree = Tree::make(GetParam());
    tree->add({{"A\\cstrike\\maps\\a.bsp", "a"}, {"A\\cstrike\\sound\\x\\b.wav", "b"}, {"A\\cstrike\\c.wad", "c"},
               {"B\\cstrike\\maps\\a.bsp", "a"}, {"C\\cstrike\\", ""}});
    LinkObserver quiet;
    std::vector<Path> targets{tree->at("B"), tree->at("C")};
    LinkResources(tree->fs(), tree->at("A"), targets, {}, quiet, {});
    // The folders on the way to each category are asked once per call; the names never.
    int nameQueries = 0;
    tree->memory()->beforeEach(FsOp::Identify, [&nameQueries](const Path& path) {
        nameQueries += path.ends_with(".bsp") || path.ends_with(".wav") || path.ends_with(".wad");
    });
    const int linksBefore = tree->memory()->callCount(FsOp::Link);
    LinkResources(tree->fs(), tree->at("A"), targets, {}, quiet, {});
    EXPECT_EQ(nameQueries, 0);
    EXPECT_EQ(tree->memory()->callCount(FsOp::Link), linksBefore);
}

// One folder of many names, against two targets that hold them in every way a target can, in a
// different mix per target: each name must come out as it would alone.
class LinkerManyNames : public ::testing::TestWithParam<Backend> {};

TEST_P(LinkerManyNames, EachNameOfALargeFolderIsDecidedOnItsOwn) {
    enum Held { Lacks, SameFile, SameSizeOtherFile, OtherSize, FolderOfThatName, SpelledOtherwise, kKinds };
    const int names = GetParam() == Backend::Real ? 600 : 3000;
    auto tree = Tree::make(GetParam());
    const std::string folder = "\\cstrike\\sound\\";
    auto number = [](int i) {
        std::string digits = std::to_string(i);
        return std::string(5 - digits.size(), '0') + digits;
    };
    auto heldBy = [](char target, int i) { return static_cast<Held>((i + (target == 'C' ? 3 : 0)) % kKinds); };
    std::vector<FileSpec> specs;
    for (int i = 0; i < names; ++i) {
        const std::string name = "s" + number(i) + ".wav";
        specs.push_back({"A" + folder + name, "a" + number(i)});
        for (char target : {'B', 'C'}) {
            const std::string at = std::string(1, target) + folder;
            switch (heldBy(target, i)) {
                case Lacks: break;
                case SameFile: specs.push_back({at + name, "@A" + folder + name}); break;
                case SameSizeOtherFile: specs.push_back({at + name, std::string(1, target) + number(i)}); break;
                case OtherSize: specs.push_back({at + name, "xx" + number(i)}); break;
                case FolderOfThatName: specs.push_back({at + name + "\\", ""}); break;
                case SpelledOtherwise: specs.push_back({at + "S" + number(i) + ".WAV", std::string(1, target) + number(i)}); break;
                case kKinds: break;
            }
            if (i % 50 == 0) specs.push_back({at + "t" + number(i) + ".wav", "own"});
        }
    }
    tree->add(specs);
    // The paths the run tells of: a target's own spelling where it has one.
    struct Told : LinkObserver {
        std::set<std::pair<RunAction, Path>> actions;
        void onAction(RunAction action, const Path& path, std::uint64_t) override { actions.insert({action, path}); }
    } told;
    LinkResources(tree->fs(), tree->at("A"), {tree->at("B"), tree->at("C")}, {}, told, {});
    auto toldOf = [&](RunAction action, const std::string& relative) {
        return told.actions.count({action, tree->at(relative)}) == 1;
    };

    // Path to "contents|group" of every file.
    std::map<std::string, std::string> rows;
    for (const std::string& row : tree->snapshot()) {
        const auto path = row.find('|');
        if (path == std::string::npos) continue;  // a folder
        const auto group = row.find('|', path + 1);
        rows[row.substr(0, path)] = row.substr(path + 1, row.find('|', group + 1) - path - 1);
    }
    const bool foldsCase = tree->fs().sameName("s.wav", "S.WAV");
    for (int i = 0; i < names; ++i) {
        SCOPED_TRACE("name " + std::to_string(i));
        const std::string name = "s" + number(i) + ".wav";
        const std::string source = rows["A" + folder + name];
        ASSERT_EQ(source.substr(0, 6), "a" + number(i));
        for (char target : {'B', 'C'}) {
            const std::string at = std::string(1, target) + folder;
            const std::string other = "S" + number(i) + ".WAV";
            switch (heldBy(target, i)) {
                case Lacks:
                case SameFile:
                case SameSizeOtherFile: EXPECT_EQ(rows[at + name], source); break;
                case OtherSize:
                    EXPECT_EQ(rows[at + name], "xx" + number(i) + "|.");
                    EXPECT_TRUE(toldOf(RunAction::KeepOtherSize, at + name));
                    break;
                case FolderOfThatName: EXPECT_EQ(rows.count(at + name), 0u); break;
                case SpelledOtherwise:
                    if (foldsCase) {
                        EXPECT_EQ(rows[at + other], source);  // replaced under the target's own spelling
                        EXPECT_TRUE(toldOf(RunAction::Replace, at + other));
                    } else {
                        EXPECT_EQ(rows[at + name], source);
                        EXPECT_EQ(rows[at + other], std::string(1, target) + number(i) + "|.");
                    }
                    break;
                case kKinds: break;
            }
            if (i % 50 == 0) {
                EXPECT_EQ(rows[at + "t" + number(i) + ".wav"], "own|.");
            }
        }
    }
}

// One linker over several calls, as a run makes them, remembers folders it found in step so as not
// to read them again. Whatever a call changed since must be read afresh.
class LinkerCalls : public ::testing::TestWithParam<Backend> {};

TEST_P(LinkerCalls, FoldersChangedSinceTheyWereFoundInStepAreReadAgain) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<std::string>>> calls;  // source, targets
        std::map<std::string, std::string> endsWith;                           // folder to its n.bsp's contents
    };
    const Case cases[] = {
        // B is in step with A; C's other copy then replaces A's; D, in step with what A held before,
        // must still see A as changed and put its own copy back.
        {"TargetChangedByALaterSource",
         {{"B", {"A"}}, {"C", {"A"}}, {"D", {"A"}}, {"A", {"B", "C", "D"}}},
         {{"A", "xxxx"}, {"B", "xxxx"}, {"C", "xxxx"}, {"D", "xxxx"}}},
        // A was in step with B; then C's copy replaced B's. A, unchanged, must not take B as still in step.
        // C is never a target and keeps its own copy.
        {"FolderChangedAsATargetMeanwhile",
         {{"B", {"A"}}, {"C", {"B"}}, {"A", {"B"}}},
         {{"A", "xxxx"}, {"B", "xxxx"}, {"C", "yyyy"}, {"D", "xxxx"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto tree = Tree::make(GetParam());
        tree->add({{"A\\cstrike\\maps\\n.bsp", "xxxx"},
                   {"B\\cstrike\\maps\\n.bsp", "@A\\cstrike\\maps\\n.bsp"},
                   {"D\\cstrike\\maps\\n.bsp", "@A\\cstrike\\maps\\n.bsp"},
                   {"C\\cstrike\\maps\\n.bsp", "yyyy"}});
        LinkObserver quiet;
        LinkOptions options;
        const auto linkerGames = tree->look();
        ResourceLinker linker(*linkerGames, options, quiet);
        for (const auto& [source, targets] : c.calls) linker.link(tree->at(source), pathsOf(*tree, targets), {});
        std::map<std::string, std::string> endedWith;
        for (const auto& [path, contents] : filesOf(tree->snapshot())) endedWith[path.substr(0, 1)] = contents;
        EXPECT_EQ(endedWith, c.endsWith);
    }
}

// Folders that differ from the first one only in what a run leaves as it is (another size) and in
// names the first one has alone: remembered with those differences, which a later call still acts on.
TEST_P(LinkerCalls, RememberedDifferencesAreActedOnAsIfReadAgain) {
    auto tree = Tree::make(GetParam());
    tree->add({{"A\\cstrike\\maps\\n.bsp", "xxxx"},
               {"A\\cstrike\\maps\\big.bsp", "aaaa"},
               {"A\\cstrike\\maps\\extra.bsp", "eeee"},
               {"B\\cstrike\\maps\\n.bsp", "@A\\cstrike\\maps\\n.bsp"},
               {"B\\cstrike\\maps\\big.bsp", "bb"},
               {"C\\cstrike\\maps\\n.bsp", "@A\\cstrike\\maps\\n.bsp"},
               {"C\\cstrike\\maps\\big.bsp", "@B\\cstrike\\maps\\big.bsp"}});
    LinkObserver quiet;
    LinkOptions options;
    const auto linkerGames = tree->look();
    ResourceLinker linker(*linkerGames, options, quiet);
    linker.link(tree->at("B"), {tree->at("A")}, {});
    linker.link(tree->at("C"), {tree->at("A")}, {});  // C holds B's very files
    linker.link(tree->at("A"), {tree->at("B"), tree->at("C")}, {});
    const auto files = filesOf(tree->snapshot());
    for (const char* game : {"B", "C"}) {
        SCOPED_TRACE(game);
        const std::string maps = std::string(game) + "\\cstrike\\maps\\";
        EXPECT_EQ(files.at(maps + "extra.bsp"), "eeee");
        EXPECT_EQ(files.at(maps + "big.bsp"), "bb");
        EXPECT_EQ(files.at(maps + "n.bsp"), "xxxx");
    }
    EXPECT_EQ(files.at("A\\cstrike\\maps\\big.bsp"), "aaaa");
}

// The second pass takes the first folder's folders from what the first pass saw of them, where the
// run has not changed them since: the same files and the same told actions must come of it as of a
// linker that reads every folder afresh for every call.
TEST_P(LinkerCalls, FoldersTakenFromMemoryActAsIfRead) {
    struct Case {
        const char* what;
        std::vector<FileSpec> before;
        bool deleteZtmp = false;
        bool needsLinks = false;
        bool readsNothingOfTheFirstAgain = false;  // by the second pass, where listings tell sizes
    };
    const std::string maps = "\\cstrike\\maps\\";
    const Case cases[] = {
        {"OtherSizesOnly",
         {{"A" + maps + "n.bsp", "xxxx"}, {"A" + maps + "d\\s.bsp", "ssss"},
          {"B" + maps + "n.bsp", "@A" + maps + "n.bsp"}, {"B" + maps + "d\\s.bsp", "@A" + maps + "d\\s.bsp"},
          {"C" + maps + "n.bsp", "yy"}, {"C" + maps + "d\\s.bsp", "@A" + maps + "d\\s.bsp"}},
         false, false, true},
        {"NamesOnlyTheFirstHolds",
         {{"A" + maps + "n.bsp", "xxxx"}, {"A" + maps + "own.bsp", "oooo"}, {"A" + maps + "new\\deep\\f.bsp", "ffff"},
          {"A" + maps + "empty\\", ""},
          {"B" + maps + "n.bsp", "@A" + maps + "n.bsp"}, {"C" + maps + "n.bsp", "@A" + maps + "n.bsp"},
          {"C" + maps + "own.bsp", "@A" + maps + "own.bsp"}}},
        {"ASeparateCopyChangesTheFirst",
         {{"A" + maps + "n.bsp", "xxxx"}, {"A" + maps + "m.bsp", "mm"},
          {"B" + maps + "n.bsp", "@A" + maps + "n.bsp"}, {"B" + maps + "m.bsp", "@A" + maps + "m.bsp"},
          {"C" + maps + "n.bsp", "zzzz"}, {"C" + maps + "m.bsp", "@A" + maps + "m.bsp"}}},
        {"OtherFilesUnderOtherSpellings",
         {{"A" + maps + "n.bsp", "xxxx"}, {"A" + maps + "k.bsp", "kk"},
          {"B" + maps + "N.BSP", "yy"}, {"B" + maps + "k.bsp", "@A" + maps + "k.bsp"},
          {"C" + maps + "n.bsp", "@A" + maps + "n.bsp"}, {"C" + maps + "k.bsp", "@A" + maps + "k.bsp"}}},
        {"ReservedNameOnlyTheFirstHolds",
         {{"A" + maps + "n.bsp", "xxxx"}, {"A" + maps + "~tandemir-0123456789abcdef~", "lone"},
          {"B" + maps + "n.bsp", "@A" + maps + "n.bsp"}, {"C" + maps + "n.bsp", "@A" + maps + "n.bsp"}}},
        {"ZtmpOnlyTheFirstHolds",
         {{"A" + maps + "n.bsp", "xxxx"}, {"A" + maps + "w.ztmp", "tmp"},
          {"B" + maps + "n.bsp", "@A" + maps + "n.bsp"}, {"C" + maps + "n.bsp", "@A" + maps + "n.bsp"}},
         true},
        {"LinkOnlyTheFirstHolds",
         {{"A" + maps + "n.bsp", "xxxx"}, {"A" + maps + "l.bsp", ">n.bsp"}, {"A" + maps + "ld", ">..\\maps"},
          {"B" + maps + "n.bsp", "@A" + maps + "n.bsp"}, {"C" + maps + "n.bsp", "@A" + maps + "n.bsp"}},
         false, true},
    };
    // Every told action with its path below the tree and its size, in order of the paths.
    using Action = std::tuple<RunAction, std::string, std::uint64_t>;
    struct Told : LinkObserver {
        std::size_t rootLength = 0;
        std::multiset<Action> actions;
        void onAction(RunAction action, const Path& path, std::uint64_t size) override {
            actions.insert({action, path.substr(rootLength), size});
        }
    };
    // A row this side cannot set up is left out alone; the rows after it still run.
    std::string leftOut;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsLinks && !Tree::make(GetParam())->canMakeLinks()) {
            leftOut += std::string(leftOut.empty() ? "" : ", ") + c.what + " (this side cannot make symbolic links here)";
            continue;
        }
        std::vector<std::string> after[2];
        std::multiset<Action> told[2];
        for (const bool remembering : {true, false}) {
            auto tree = Tree::make(GetParam());
            tree->add(c.before);
            Told observer;
            observer.rootLength = tree->at("A").size() - 1;
            const LinkOptions options{.deleteZtmp = c.deleteZtmp};
            const auto remembersGames = tree->look();
            ResourceLinker remembers(*remembersGames, options, observer);
            auto call = [&](const std::string& source, const std::vector<std::string>& targets) {
                if (remembering) {
                    remembers.link(tree->at(source), pathsOf(*tree, targets), {});
                } else {
                    LinkResources(tree->fs(), tree->at(source), pathsOf(*tree, targets), options, observer, {});
                }
            };
            int firstFolderListings = 0, nameQueries = 0;
            call("B", {"A"});
            call("C", {"A"});
            if (auto* memory = tree->memory()) {
                memory->beforeEach(FsOp::List, [&](const Path& path) {
                    firstFolderListings += path.starts_with(tree->at("A") + "\\cstrike\\maps");
                });
                memory->beforeEach(FsOp::Identify, [&](const Path& path) { nameQueries += path.ends_with(".bsp"); });
            }
            call("A", {"B", "C"});
            // In step but for files of other sizes: nothing of the first folder is read again, and
            // sizes the first pass had to ask for are not asked again.
            const bool listingsTell = GetParam() == Backend::Memory || GetParam() == Backend::MemoryIndexOnly;
            if (remembering && listingsTell && c.readsNothingOfTheFirstAgain) {
                EXPECT_EQ(firstFolderListings, 0);
                EXPECT_EQ(nameQueries, 0);
            }
            after[remembering] = tree->snapshot();
            told[remembering] = observer.actions;
        }
        EXPECT_EQ(after[true], after[false]);
        EXPECT_EQ(told[true], told[false]);
    }
    // Said once every row has run; a failure of another row still fails the test.
    if (!leftOut.empty()) GTEST_SKIP() << "rows left out: " << leftOut;
}

INSTANTIATE_TEST_SUITE_P(Sides, LinkerCalls, ::testing::ValuesIn(kAllBackends),
                         [](const ::testing::TestParamInfo<Backend>& param) { return backendName(param.param); });

INSTANTIATE_TEST_SUITE_P(Sides, LinkerManyNames, ::testing::ValuesIn(kAllBackends),
                         [](const ::testing::TestParamInfo<Backend>& param) { return backendName(param.param); });

INSTANTIATE_TEST_SUITE_P(Listings, LinkerQueries, ::testing::Values(Backend::Memory, Backend::MemoryIndexOnly),
                         [](const ::testing::TestParamInfo<Backend>& param) { return backendName(param.param); });

}  // namespace
}  // namespace tandemir::testing
