// Another program changing a file between two primitives of one replacement (after the look, after
// the keeper is made where the volume needs one, after the exchange or the move aside, before the
// put-back), for a run and for a game made independent, on every side: whatever it saved last is
// never lost, and what was not checked is never replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/fs/GameFolders.h"
#include "engine/game/Detach.h"
#include "engine/link/NameRules.h"
#include "engine/link/ResourceLinker.h"
#include "support/TreeFixture.h"
#include "support/WrappedGames.h"

namespace tandemir::testing {
namespace {

// The moments inside one replacement a test can act at. The keeper is made only where the volume
// cannot exchange two names: elsewhere that row changes nothing.
enum class Step { AfterTheLook, AfterKeeper, AfterExchangeOrAside, BeforePutBack };
constexpr Step kSteps[] = {Step::AfterTheLook, Step::AfterKeeper, Step::AfterExchangeOrAside, Step::BeforePutBack};
const char* stepName(Step step) {
    switch (step) {
        case Step::AfterTheLook: return "after the look";
        case Step::AfterKeeper: return "after the keeper";
        case Step::AfterExchangeOrAside: return "after the exchange or the move aside";
        case Step::BeforePutBack: return "before the put-back";
    }
    return "?";
}

using StepHook = std::function<void(Step)>;

std::string leafOf(const Path& path) { return path.substr(path.rfind('\\') + 1); }

// The side's own hold, its steps told as they end.
class TellingHeldFile final : public HeldFile {
public:
    TellingHeldFile(std::unique_ptr<HeldFile> inner, const StepHook& hook, std::string target)
        : inner_(std::move(inner)), hook_(hook), target_(std::move(target)) {}
    const Path& path() const override { return inner_->path(); }
    std::optional<FileIdentity> identity(FsStatus* why) override { return inner_->identity(why); }
    FsStatus linkAt(const Path& newPath) override {
        const FsStatus status = inner_->linkAt(newPath);
        if (status.ok() && isKeeperName(leafOf(newPath))) hook_(Step::AfterKeeper);
        return status;
    }
    bool linksTheHeldFile() const override { return inner_->linksTheHeldFile(); }
    FsStatus moveTo(const std::string& name) override {
        if (name == target_) hook_(Step::BeforePutBack);
        const FsStatus status = inner_->moveTo(name);
        if (status.ok() && isTempName(name)) hook_(Step::AfterExchangeOrAside);
        return status;
    }
    FsStatus remove() override { return inner_->remove(); }
    const Path& keptAside() const override { return inner_->keptAside(); }

private:
    std::unique_ptr<HeldFile> inner_;
    const StepHook& hook_;
    std::string target_;
};

class StepHooks final : public PassThroughGameFolders {
public:
    StepHooks(std::unique_ptr<GameFolders> inner, const StepHook& hook)
        : PassThroughGameFolders(std::move(inner)), hook_(hook) {}
    std::unique_ptr<HeldFile> hold(const Path& path, FsStatus* why, HoldFor purpose) override {
        auto held = PassThroughGameFolders::hold(path, why, purpose);
        if (!held) return held;
        return std::make_unique<TellingHeldFile>(std::move(held), hook_, leafOf(path));
    }
    // Asked first on every side, once the target was looked at; a side that cannot exchange says so.
    FsStatus exchange(const Path& a, const Path& b) override {
        const bool back = exchanged_.contains(b);
        hook_(back ? Step::BeforePutBack : Step::AfterTheLook);
        const FsStatus status = PassThroughGameFolders::exchange(a, b);
        if (status.ok() && !back) {
            exchanged_.insert(b);
            hook_(Step::AfterExchangeOrAside);
        }
        return status;
    }

private:
    const StepHook& hook_;
    std::set<Path> exchanged_;
};

// What another program does to the target's name at a step.
struct Change {
    const char* what;
    // Done to the file at `relative`; returns whether it took effect (Windows refuses a program's
    // write to, or rename over, a file the act holds: the program keeps its own data then).
    std::function<bool(Tree&, const std::string& relative, int count)> act;
    bool twice;  // again at the next step
    bool keeperTakenAway = false;
};

bool attempt(const std::function<void()>& change) {
    try {
        change();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The act's keeper names beside the file at `relative`.
std::vector<Path> keepersBeside(Tree& tree, const std::string& relative) {
    const Path folder = tree.at(relative.substr(0, relative.rfind('\\')));
    std::vector<Path> keepers;
    if (auto listing = tree.look()->list(folder, "*.*")) {
        DirEntry entry;
        while (listing->next(entry)) {
            if (isKeeperName(entry.name)) keepers.push_back(folder + "\\" + entry.name);
        }
    }
    return keepers;
}

std::vector<Change> changes() {
    return {
        {"saved anew, same size",
         [](Tree& t, const std::string& r, int n) { return attempt([&] { t.saveNewVersion(r, "SAVED" + std::to_string(n)); }); },
         false},
        {"saved anew, another size",
         [](Tree& t, const std::string& r, int n) {
             return attempt([&] { t.saveNewVersion(r, "saved version " + std::to_string(n)); });
         },
         false},
        {"rewritten in place, another size",
         [](Tree& t, const std::string& r, int n) { return attempt([&] { t.rewrite(r, "rewritten " + std::to_string(n)); }); },
         false},
        {"its keeper taken away, as a virus scanner may",
         [](Tree& t, const std::string& r, int) {
             const auto games = t.look();
             for (const Path& keeper : keepersBeside(t, r)) (void)games->removeFile(keeper);
             return false;
         },
         false,
         true},
        {"saved twice, one step apart",
         [](Tree& t, const std::string& r, int n) {
             return attempt([&] { t.saveNewVersion(r, "twice, save " + std::to_string(n)); });
         },
         true},
    };
}

// Every file's contents under `folder` of the tree.
std::multiset<std::string> contentsUnder(Tree& tree, const std::string& folder) {
    std::multiset<std::string> found;
    for (const auto& [path, contents] : filesOf(tree.snapshot())) {
        if (path.starts_with(folder)) found.insert(contents);
    }
    return found;
}

struct Row {
    Step step;
    std::size_t change;
    bool detach;
};

class BetweenSteps : public ::testing::TestWithParam<Backend> {};

TEST_P(BetweenSteps, WhatAnotherProgramSavedLastIsNeverLost) {
    const auto all = changes();
    // A volume that cannot exchange two names (ntfs-3g, Windows) moves the checked file aside; the
    // memory side shows that way too.
    for (const bool canExchange : {true, false}) {
        if (!canExchange && GetParam() != Backend::Memory) continue;  // real volumes decide for themselves
        for (bool detach : {false, true}) {
            for (Step step : kSteps) {
                for (std::size_t k = 0; k < all.size(); ++k) {
                    const Change& change = all[k];
                    SCOPED_TRACE(std::string(canExchange ? "" : "without exchange, ") + (detach ? "detach, " : "run, ") +
                                 stepName(step) + ", " + change.what);
                    auto tree = Tree::make(GetParam());
                    if (!canExchange) tree->memory()->setCanExchange(false);
                    const std::string target = "B\\cstrike\\maps\\x.bsp";
                    if (detach) {
                        // B's map shares its file with C's: the detach gives B a copy of its own.
                        tree->add({{"C\\cstrike\\maps\\x.bsp", "SHARED"}, {target, "@C\\cstrike\\maps\\x.bsp"}});
                    } else {
                        tree->add({{"A\\cstrike\\maps\\x.bsp", "SOURCE"}, {target, "TARGET"}});
                    }
                    int saves = 0;
                    bool keeperWent = false;  // Windows refuses: the act holds its file undeletable
                    std::string last;  // what the other program wrote last and kept
                    Step next = step;
                    bool armed = true;
                    const StepHook hook = [&](Step now) {
                        if (!armed || now != next) return;
                        if (change.act(*tree, target, saves + 1)) {
                            const std::string written = tree->read(target);
                            if (written != "<missing>") last = written;  // nothing was there to write into
                        }
                        if (change.keeperTakenAway) keeperWent = keepersBeside(*tree, target).empty();
                        ++saves;
                        if (change.twice && saves == 1 && next != Step::BeforePutBack) {
                            next = next == Step::AfterExchangeOrAside ? Step::BeforePutBack : Step::AfterExchangeOrAside;
                        } else {
                            armed = false;
                        }
                    };
                    WrappedGames fs = wrapEach<StepHooks>(tree->fs(), hook);
                    if (detach) {
                        NoProgress progress;
                        NoMessages messages;
                        DetachObserver quiet;
                        detachGameFolder(tree->at("B"), {}, fs, progress, messages, quiet);
                    } else {
                        LinkObserver quiet;
                        LinkResources(fs, tree->at("A"), {tree->at("B")}, {}, quiet, {});
                    }
                    // A second save meets a first one still under the name: that one is kept under a name
                    // of the act's, and told. Otherwise no name of the act's is left.
                    if (!change.twice) {
                        for (const auto& [path, contents] : filesOf(tree->snapshot())) {
                            EXPECT_FALSE(isTemporaryPath(path)) << "left behind: " << path;
                        }
                    }
                    if (change.keeperTakenAway) {
                        // Without its keeper the act does not go on; once past it, it ends as it would have.
                        const bool begun = step != Step::AfterKeeper || !keeperWent;
                        const std::string ends = detach ? (begun ? "SHARED|." : "SHARED|A") : (begun ? "SOURCE|A" : "TARGET|.");
                        const auto rows = tree->snapshot();
                        EXPECT_NE(std::find(rows.begin(), rows.end(), target + "|" + ends), rows.end()) << target << "|" << ends;
                    }
                    // A save the act's hold refused (Windows) leaves the program its own data; any save that
                    // went through is still in the game, under its name or a name the act told.
                    if (!last.empty()) {
                        EXPECT_TRUE(contentsUnder(*tree, "B\\").contains(last)) << "lost: " << last;
                    }
                    // Written in place, a file is written for all its names: the source's, once it is B's too.
                    const bool inPlace = std::string(change.what).starts_with("rewritten") && !last.empty();
                    if (!inPlace) {
                        EXPECT_EQ(tree->read(detach ? "C\\cstrike\\maps\\x.bsp" : "A\\cstrike\\maps\\x.bsp"),
                                  detach ? "SHARED" : "SOURCE");
                    }
                }
            }
        }
    }
}

// While a game is made independent, its copy stands under the game's name for a moment where the
// volume exchanges names. Meanwhile the shared file grows (written through the other game's name),
// and the player's editor writes to what the game's name holds then: the copy. The shared file goes
// back under the name, and the edited copy is kept under a name of its own and told, never removed.
TEST_P(BetweenSteps, AnEditMadeThroughTheNameWhileTheCopyStoodThereIsKept) {
    auto tree = Tree::make(GetParam());
    const std::string target = "B\\cstrike\\maps\\x.bsp";
    tree->add({{"C\\cstrike\\maps\\x.bsp", "SHARED"}, {target, "@C\\cstrike\\maps\\x.bsp"}});
    bool edited = false;
    const StepHook hook = [&](Step now) {
        if (edited || now != Step::AfterExchangeOrAside) return;
        // Windows refuses both writes while the detach holds the shared file.
        const bool grew = attempt([&] { tree->rewrite("C\\cstrike\\maps\\x.bsp", "SHARED, and grown"); });
        edited = grew && tree->read(target) != "<missing>" && attempt([&] { tree->rewrite(target, "the player's edit"); });
    };
    WrappedGames fs = wrapEach<StepHooks>(tree->fs(), hook);
    NoProgress progress;
    NoMessages messages;
    DetachObserver quiet;
    const DetachResult result = detachGameFolder(tree->at("B"), {}, fs, progress, messages, quiet);
    if (!edited) GTEST_SKIP() << "no copy stood under the name on this side";
    EXPECT_TRUE(contentsUnder(*tree, "B\\").contains("the player's edit")) << "the edit was lost";
    EXPECT_GE(result.counts.failureCount, 1u) << "kept without a word";
}

INSTANTIATE_TEST_SUITE_P(Sides, BetweenSteps, ::testing::ValuesIn(kAllBackends),
                         [](const ::testing::TestParamInfo<Backend>& param) { return backendName(param.param); });

}  // namespace
}  // namespace tandemir::testing
