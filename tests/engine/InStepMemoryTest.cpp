// What a run remembers of folders it found in step may spare it reading them again, never change
// what it does: on folder sets that are mostly in step, one linker remembering over the calls of a
// run and a fresh linker per call must leave the same files and tell the same actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/link/CategoryWalk.h"
#include "engine/link/FolderNames.h"
#include "engine/link/ResourceLinker.h"
#include "support/TreeFixture.h"

namespace tandemir::testing {
namespace {

// Every told action and failure with its path below the tree and its size or code.
struct Told final : LinkObserver {
    std::size_t rootLength = 0;
    std::multiset<std::tuple<std::string, std::string, std::uint64_t>> told;
    void onAction(RunAction action, const Path& path, std::uint64_t size) override {
        told.insert({std::string(infoOf(action).name), path.substr(rootLength), size});
    }
    void onFailure(const RunFailure& failure) override {
        told.insert({std::string("failed:") + fsOpName(failure.op), failure.path.substr(rootLength), 0});
    }
};

struct MostlyInStep {
    std::vector<FileSpec> specs;
    std::vector<std::string> games;
    bool deleteZtmp = false;
};

// Games that were put in step once (every name one file everywhere), and then changed a little in
// the ways a player's folders drift apart: a name only one game has, a separate copy of the same or
// another size, a name missing, a new folder, a ".ztmp" file, a temporary name left by a kill.
MostlyInStep generate(unsigned number) {
    std::mt19937 rng(number);
    auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto chance = [&rng](unsigned percent) { return rng() % 100 < percent; };
    static const char* const kFolders[] = {"cstrike\\maps", "cstrike\\maps\\sub", "cstrike\\sound\\a\\b",
                                           "cstrike\\sound", "cstrike"};
    static const char* const kNames[] = {"a.wad", "b.wad", "c.wad", "d.wad"};

    MostlyInStep set;
    set.deleteZtmp = chance(30);
    const std::size_t gameCount = 3 + pick(2);
    for (std::size_t g = 0; g < gameCount; ++g) set.games.push_back(std::string(1, static_cast<char>('p' + g)));
    for (const auto& game : set.games) set.specs.push_back({game + "\\cstrike\\", ""});

    for (const char* folder : kFolders) {
        for (const char* name : kNames) {
            if (chance(25)) continue;
            const std::string relative = std::string(folder) + "\\" + name;
            const std::string first = set.games.front() + "\\" + relative;
            bool firstMade = false;
            for (const auto& game : set.games) {
                const std::string path = game + "\\" + relative;
                const unsigned what = static_cast<unsigned>(pick(100));
                if (what < 10) continue;  // missing here
                if (!firstMade || what < 20) {
                    set.specs.push_back({path, what < 15 ? "22" : "11"});  // a copy of its own
                } else if (what < 28) {
                    set.specs.push_back({path, "333"});  // another size
                } else {
                    set.specs.push_back({path, "@" + first});
                }
                if (game == set.games.front()) firstMade = true;
                if (!firstMade) break;
            }
        }
    }
    for (const auto& game : set.games) {
        if (chance(30)) set.specs.push_back({game + "\\cstrike\\maps\\own-" + game + ".wad", "44"});
        if (chance(20)) set.specs.push_back({game + "\\cstrike\\maps\\new-" + game + "\\f.wad", "5"});
        if (chance(20)) set.specs.push_back({game + "\\cstrike\\sound\\w.ztmp", "z"});
        if (chance(15)) set.specs.push_back({game + "\\cstrike\\sound\\empty\\", ""});
    }
    return set;
}

class InStepMemory : public ::testing::TestWithParam<Backend> {};

TEST_P(InStepMemory, NeverChangesWhatARunDoes) {
    const unsigned sets = GetParam() == Backend::Real ? 20 : 300;
    for (unsigned number = 1; number <= sets; ++number) {
        const MostlyInStep set = generate(number);
        SCOPED_TRACE("set " + std::to_string(number));
        std::vector<std::string> after[2];
        std::multiset<std::tuple<std::string, std::string, std::uint64_t>> told[2];
        for (const bool remembering : {true, false}) {
            auto tree = Tree::make(GetParam());
            tree->add(set.specs);
            // In step first, as a player's folders are after their first run.
            {
                std::vector<Path> games;
                for (const auto& game : set.games) games.push_back(tree->at(game));
                LinkObserver quiet;
                const auto firstGames = tree->look();
                ResourceLinker first(*firstGames, {}, quiet);
                for (std::size_t g = 1; g < games.size(); ++g) first.link(games[g], {games[0]}, {});
                first.link(games[0], std::vector<Path>(games.begin() + 1, games.end()), {});
            }
            // Then drifted apart a little, in every game.
            std::mt19937 drift(number * 7919u);
            for (const auto& game : set.games) {
                const std::string late = game + "\\cstrike\\maps\\late-" + game + ".wad";
                if (drift() % 2) {
                    tree->add({late, "66"});
                    // A kill between the link and the rename left a temporary name.
                    if (drift() % 2) tree->add({game + "\\cstrike\\maps\\" + std::string(kTempPrefix) + "00000000000000a5~", "@" + late});
                }
                if (drift() % 3 == 0) tree->add({game + "\\cstrike\\maps\\sub\\late.wad", drift() % 2 ? "77" : "8"});
            }
            Told observer;
            observer.rootLength = tree->at(set.games.front()).size() - 1;
            const LinkOptions options{.deleteZtmp = set.deleteZtmp};
            const auto remembersGames = tree->look();
            ResourceLinker remembers(*remembersGames, options, observer);
            auto call = [&](const std::string& source, const std::vector<std::string>& targets) {
                std::vector<Path> paths;
                for (const auto& target : targets) paths.push_back(tree->at(target));
                if (remembering) {
                    remembers.link(tree->at(source), paths, {});
                } else {
                    LinkResources(tree->fs(), tree->at(source), paths, options, observer, {});
                }
            };
            for (std::size_t g = 1; g < set.games.size(); ++g) call(set.games[g], {set.games.front()});
            call(set.games.front(), std::vector<std::string>(set.games.begin() + 1, set.games.end()));
            after[remembering] = tree->snapshot();
            told[remembering] = observer.told;
        }
        ASSERT_EQ(after[true], after[false]);
        ASSERT_EQ(told[true], told[false]);
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, InStepMemory, ::testing::ValuesIn(kAllBackends),
                         [](const ::testing::TestParamInfo<Backend>& param) { return backendName(param.param); });

// A folder found in step that takes a new name later in the same pass (game 1's maps, in step with
// game 2's, takes game 3's new map) gives that name to every game when it is the source.
TEST(InStepMemoryRows, ALinkIntoAFolderFoundInStepIsSeenByTheNextPass) {
    for (Backend backend : kAllBackends) {
        SCOPED_TRACE(backendName(backend));
        auto tree = Tree::make(backend);
        tree->add({{"A\\cstrike\\maps\\x.bsp", "x"}, {"B\\cstrike\\maps\\x.bsp", "@A\\cstrike\\maps\\x.bsp"},
                   {"C\\cstrike\\maps\\x.bsp", "@A\\cstrike\\maps\\x.bsp"}, {"C\\cstrike\\maps\\c.bsp", "new"}});
        const auto games = tree->look();
        LinkObserver quiet;
        ResourceLinker linker(*games, {}, quiet);
        linker.link(tree->at("B"), {tree->at("A")}, {});
        linker.link(tree->at("C"), {tree->at("A")}, {});
        linker.link(tree->at("A"), {tree->at("B"), tree->at("C")}, {});
        linker.finish();
        EXPECT_EQ(tree->read("B\\cstrike\\maps\\c.bsp"), "new");
    }
}

// Game 2's x.bsp, beside game 1's maps folder `maps`.
Path otherGame(const Path& maps) {
    const Path root = maps.substr(0, maps.size() - std::string_view("A\\cstrike\\maps").size());
    return root + "B\\cstrike\\maps\\x.bsp";
}

// Whoever changes a remembered folder's names, the record of it goes: a folder found in step is
// recalled only while nothing has changed it since. Each row changes game 1's maps folder through
// the memory after a walk found it in step with game 2's; the folder must then be read again.
TEST(InStepMemoryRows, EveryCallThatChangesAFolderForgetsIt) {
    struct Row {
        const char* what;
        std::function<void(GameFolders&, const Path& maps)> change;
    };
    const Row rows[] = {
        {"a link made in it", [](GameFolders& fs, const Path& maps) { fs.createHardLink(maps + "\\n.bsp", maps + "\\x.bsp"); }},
        {"a name removed", [](GameFolders& fs, const Path& maps) { fs.removeFile(maps + "\\x.bsp"); }},
        {"a folder made", [](GameFolders& fs, const Path& maps) { fs.createFolder(maps + "\\new"); }},
        {"a name renamed", [](GameFolders& fs, const Path& maps) { fs.renameFile(maps + "\\x.bsp", maps + "\\y.bsp"); }},
        {"a file written", [](GameFolders& fs, const Path& maps) { (void)fs.createNewFile(maps + "\\w.bsp"); }},
        {"a held file given a further name",
         [](GameFolders& fs, const Path& maps) { fs.hold(maps + "\\x.bsp")->linkAs("n.bsp"); }},
        {"a held file moved", [](GameFolders& fs, const Path& maps) { fs.hold(maps + "\\x.bsp")->moveTo("m.bsp"); }},
        {"a held file removed", [](GameFolders& fs, const Path& maps) { fs.hold(maps + "\\x.bsp")->remove(); }},
        {"a held file of another folder given a name in it",
         [](GameFolders& fs, const Path& maps) { fs.hold(otherGame(maps), nullptr, HoldFor::Linking)->linkAt(maps + "\\n.bsp"); }},
        {"two names exchanged", [](GameFolders& fs, const Path& maps) { fs.exchange(maps + "\\x.bsp", otherGame(maps)); }},
    };
    const ResourceCategory& maps = kResourceCategories[1];
    ASSERT_EQ(std::string(maps.subfolder), "cstrike\\maps");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto tree = Tree::make(Backend::Memory);
        tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\x.bsp", "x"},
                                        {"B\\cstrike\\maps\\x.bsp", "@A\\cstrike\\maps\\x.bsp"}});
        const auto games = tree->look();
        InStepFileSystem memory(*games);
        LinkGate gate;
        NamesLeft left;
        WayRules ways;
        const LinkOptions options;
        LinkObserver quiet;
        LinkContext context{memory, gate, left, ways, options, quiet};
        walkCategory(context, tree->at("B"), {tree->at("A")}, maps);
        const Path gameMaps = tree->at("A\\cstrike\\maps");
        ASSERT_TRUE(memory.recallSource(memory, gameMaps, {tree->at("B")}, {true})) << "found in step";
        row.change(memory, gameMaps);
        EXPECT_FALSE(memory.recallSource(memory, gameMaps, {tree->at("B")}, {true}));
    }
}

}  // namespace
}  // namespace tandemir::testing
