// Another program changing a game folder between two steps of a run: the run acts only on the folder
// and the file it checked, and never reaches outside the game folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "engine/fs/GameFolders.h"
#include "engine/fs/PassThroughFileSystem.h"
#include "engine/link/NameRules.h"
#include "engine/link/ResourceLinker.h"
#include "engine/run/SyncRun.h"
#include "support/TreeFixture.h"
#include "support/WatchedHeldFile.h"
#include "support/WrappedGames.h"

namespace tandemir::testing {
namespace {

// Calls `before` ahead of every call it passes on, with the call's kind and the path it changes or
// asks about; stays in front of the file system a run binds to its folders.
class BetweenCalls final : public PassThroughGameFolders {
public:
    using Hook = std::function<void(FsOp, const Path&)>;
    BetweenCalls(std::unique_ptr<GameFolders> inner, Hook before)
        : PassThroughGameFolders(std::move(inner)), before_(std::move(before)) {}

    std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask, FsStatus* why) override {
        before_(FsOp::List, folder);
        return PassThroughGameFolders::list(folder, mask, why);
    }
    std::optional<FileIdentity> identify(const Path& path, FsStatus* why) override {
        before_(FsOp::Identify, path);
        return PassThroughGameFolders::identify(path, why);
    }
    FsStatus removeFile(const Path& path) override {
        before_(FsOp::Delete, path);
        return PassThroughGameFolders::removeFile(path);
    }
    FsStatus createFolder(const Path& path) override {
        before_(FsOp::CreateFolder, path);
        return PassThroughGameFolders::createFolder(path);
    }
    FsStatus createHardLink(const Path& newPath, const Path& existing) override {
        before_(FsOp::Link, newPath);
        return PassThroughGameFolders::createHardLink(newPath, existing);
    }
    FsStatus renameFile(const Path& from, const Path& to) override {
        before_(FsOp::Rename, to);
        return PassThroughGameFolders::renameFile(from, to);
    }
    FsStatus exchange(const Path& a, const Path& b) override {
        before_(FsOp::Rename, b);
        return PassThroughGameFolders::exchange(a, b);
    }
    // A file held to be linked is asked about; one held to be changed is about to be replaced.
    std::unique_ptr<HeldFile> hold(const Path& path, FsStatus* why, HoldFor purpose) override {
        before_(purpose == HoldFor::Linking ? FsOp::Identify : FsOp::Rename, path);
        auto held = PassThroughGameFolders::hold(path, why, purpose);
        if (!held) return held;
        return std::make_unique<WatchedHeldFile>(std::move(held), before_);
    }

private:
    Hook before_;
};

SyncResult runTwo(FileSystem& fs, Tree& tree) {
    SlotSnapshot slots;
    slots[0] = {true, tree.at("A")};
    slots[1] = {true, tree.at("B")};
    NoProgress progress;
    NoMessages messages;
    LinkObserver quiet;
    return SyncWorker(slots, {}, fs, progress, messages, quiet);
}

std::vector<std::string> rowsUnder(const std::vector<std::string>& snapshot, const std::string& prefix) {
    std::vector<std::string> rows;
    for (const auto& row : snapshot) {
        if (row.starts_with(prefix)) rows.push_back(row);
    }
    return rows;
}

// The folder the run fills is swapped, in one step, for a link to a folder outside every game,
// whose files have the game's sizes: a run that went on by path would write there.
TEST(AnotherProgram, SwapsAFolderForALinkAndTheRunNeverWritesThroughIt) {
    struct Case {
        const char* what;
        FsOp op;  // the swap comes just before the run's `nth` call of this kind inside the folder
        int nth;
    };
    const Case cases[] = {
        {"before its listing", FsOp::List, 1},
        {"between two links", FsOp::Link, 2},
        {"before a replacement", FsOp::Rename, 1},
        {"before a query", FsOp::Identify, 1},
        {"before a folder is made in it", FsOp::CreateFolder, 1},
    };
    for (Backend backend : kAllBackends) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(backendName(backend)) + ": " + c.what);
            auto tree = Tree::make(backend);
            if (!tree->canMakeLinks()) GTEST_SKIP() << "no symbolic links on this side";
            std::vector<FileSpec> specs{{"B\\cstrike\\maps\\big\\m0.bsp", "b0"}, {"O\\keep.txt", "mine"}};
            for (int i = 0; i < 6; ++i) {
                const std::string name = "m" + std::to_string(i) + ".bsp";
                specs.push_back({"A\\cstrike\\maps\\big\\" + name, "a" + std::to_string(i)});
                specs.push_back({"O\\" + name, "o" + std::to_string(i)});
            }
            specs.push_back({"A\\cstrike\\maps\\big\\sub\\s.bsp", "s"});
            tree->add(specs);
            const auto outsideBefore = rowsUnder(tree->snapshot(), "O\\");

            // The folder of whichever game the call lands in, as the run names it.
            std::vector<std::pair<std::string, Path>> folders;
            for (const std::string game : {"A", "B"}) {
                folders.emplace_back(game, *tree->fs().resolveFolder(tree->at(game)) + "\\cstrike\\maps\\big");
            }
            int calls = 0;
            bool swapped = false;
            const BetweenCalls::Hook hook = [&](FsOp op, const Path& path) {
                if (swapped || op != c.op) return;
                for (const auto& [game, folder] : folders) {
                    if (!path.starts_with(folder) || ++calls < c.nth) continue;
                    swapped = true;
                    tree->rename(game + "\\cstrike\\maps\\big", game + "\\moved");
                    tree->add(FileSpec{game + "\\cstrike\\maps\\big", ">>O"});
                    return;
                }
            };
            WrappedGames racing = wrapEach<BetweenCalls>(tree->fs(), hook);
            runTwo(racing, *tree);

            EXPECT_TRUE(swapped);
            EXPECT_EQ(rowsUnder(tree->snapshot(), "O\\"), outsideBefore);
        }
    }
}

// A program saves a new version of a same-sized copy the run has decided to replace (game A's, by
// game B's), just before the replacement: the new version stays, and nothing is counted as replaced.
TEST(AnotherProgram, SavesANewVersionBeforeAReplacementAndKeepsIt) {
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        std::string kept;
        // A new version of the same size is a copy the rules let stand for B's: the next step of
        // the run makes B's a name of it.
        std::string gameB;
        unsigned replaced;
    };
    const Case cases[] = {
        {"saved over as a new file", [](Tree& t) { t.saveNewVersion("A\\cstrike\\maps\\x.bsp", "new version"); },
         "new version", "BBBB", 0},
        {"saved over, of the same size", [](Tree& t) { t.saveNewVersion("A\\cstrike\\maps\\x.bsp", "NNNN"); },
         "NNNN", "NNNN", 1},
        {"written in place to another size", [](Tree& t) { t.rewrite("A\\cstrike\\maps\\x.bsp", "longer now"); },
         "longer now", "BBBB", 0},
    };
    for (Backend backend : kAllBackends) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(backendName(backend)) + ": " + c.what);
            auto tree = Tree::make(backend);
            tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\x.bsp", "AAAA"}, {"B\\cstrike\\maps\\x.bsp", "BBBB"}});
            const Path target = *tree->fs().resolveFolder(tree->at("A")) + "\\cstrike\\maps\\x.bsp";
            bool changed = false;
            const BetweenCalls::Hook hook = [&](FsOp op, const Path& path) {
                if (changed || op != FsOp::Rename || path != target) return;
                changed = true;
                c.change(*tree);
            };
            WrappedGames racing = wrapEach<BetweenCalls>(tree->fs(), hook);
            const SyncResult result = runTwo(racing, *tree);

            EXPECT_TRUE(changed);
            EXPECT_EQ(tree->read("A\\cstrike\\maps\\x.bsp"), c.kept);
            EXPECT_EQ(tree->read("B\\cstrike\\maps\\x.bsp"), c.gameB);
            EXPECT_EQ(result.counts[RunAction::Replace], c.replaced);
            for (const auto& [path, contents] : filesOf(tree->snapshot())) EXPECT_FALSE(isTemporaryPath(path)) << path;
        }
    }
}

// A program saves over the source's name, or writes into the source, while the run makes its new name
// in the other game: the new name is made of the file the run looked at, or of nothing. A file of
// another size never takes the place of a same-sized copy, and the newest version keeps its name.
TEST(AnotherProgram, SavesOverTheSourceAsItIsLinkedAndNothingElseIsLinked) {
    struct Case {
        const char* what;
        std::vector<FileSpec> games;  // game B is the source of game A's x.bsp
        std::function<void(Tree&)> change;
        std::vector<std::string> gameAMayHold;  // "<missing>" where the name may stay missing
    };
    const std::string source = "B\\cstrike\\maps\\x.bsp";
    const std::string newest = "the newest version, of 32 bytes";
    const Case cases[] = {
        {"a same-sized copy, its source saved over",
         {{"A\\cstrike\\maps\\x.bsp", "AAAA"}, {source, "BBBB"}},
         [&](Tree& t) { t.saveNewVersion(source, newest); },
         {"AAAA", "BBBB"}},
        {"a same-sized copy, its source written in place to another size",
         {{"A\\cstrike\\maps\\x.bsp", "AAAA"}, {source, "BBBB"}},
         [&](Tree& t) { t.rewrite(source, newest); },
         {"AAAA"}},
        {"a missing name, its source saved over",
         {{"A\\cstrike\\maps\\other.bsp", "A"}, {source, "BBBB"}},
         [&](Tree& t) { t.saveNewVersion(source, newest); },
         {"<missing>", "BBBB"}},
    };
    for (Backend backend : kAllBackends) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(backendName(backend)) + ": " + c.what);
            auto tree = Tree::make(backend);
            tree->add(c.games);
            const Path gameA = tree->at("A");  // as the linker below is given it
            bool tried = false, changed = false;
            const BetweenCalls::Hook hook = [&](FsOp op, const Path& path) {
                if (tried || op != FsOp::Link || !path.starts_with(gameA)) return;
                tried = true;
                // Windows refuses a save over a file another program holds open, the run's hold of
                // its source among them: the program then keeps what it had, and so does the run.
                try {
                    c.change(*tree);
                    changed = true;
                } catch (const std::exception&) {
                }
            };
            WrappedGames racing = wrapEach<BetweenCalls>(tree->fs(), hook);
            LinkObserver quiet;
            // Pass 1 alone: B into A, as the run's first call does.
            LinkResources(racing, tree->at("B"), {tree->at("A")}, {}, quiet, {});

            EXPECT_TRUE(tried);
            if (!changed) continue;
            EXPECT_EQ(tree->read(source), newest);
            const std::string gameAHolds = tree->read("A\\cstrike\\maps\\x.bsp");
            EXPECT_NE(std::find(c.gameAMayHold.begin(), c.gameAMayHold.end(), gameAHolds), c.gameAMayHold.end())
                << "game A holds " << gameAHolds;
            for (const auto& [path, contents] : filesOf(tree->snapshot())) EXPECT_FALSE(isTemporaryPath(path)) << path;
        }
    }
}

// A program saves a file under a name the run is about to remove, just before the run holds it to look
// at it, or just after that look, as the removal begins: whatever the name (a .ztmp file, the run's
// own new name holding the copy it replaced, a keeper, a stray of an earlier run), the run removes only
// what it looked at, and the saved file stays.
TEST(AnotherProgram, SavesUnderANameJustBeforeItsRemovalAndTheFileStays) {
    struct Case {
        const char* what;
        std::vector<FileSpec> games;
        std::function<bool(const std::string& name)> chosen;
        LinkOptions options = {};
    };
    const std::vector<FileSpec> sameSized{{"A\\cstrike\\maps\\x.bsp", "SOURCE"}, {"B\\cstrike\\maps\\x.bsp", "TARGET"}};
    const Case cases[] = {
        {"a .ztmp file", {{"A\\cstrike\\maps\\w.ztmp", "partial"}, {"B\\cstrike\\", ""}},
         [](const std::string& name) { return name.ends_with(".ztmp"); }, {.deleteZtmp = true}},
        {"the name holding the copy replaced", sameSized, [](const std::string& name) { return isCopyName(name); }},
        {"a keeper", sameSized, [](const std::string& name) { return isKeeperName(name); }},
        {"a stray of an earlier run",
         {{"A\\cstrike\\maps\\x.bsp", "SOURCE"}, {"B\\cstrike\\maps\\x.bsp", "@A\\cstrike\\maps\\x.bsp"},
          {"B\\cstrike\\maps\\~tandemir-00000000000000aa~", "@A\\cstrike\\maps\\x.bsp"}},
         [](const std::string& name) { return name == "~tandemir-00000000000000aa~"; }},
    };
    // The hold to change a file counts as the rename it comes before; the removal is its own call.
    const std::pair<FsOp, const char*> moments[] = {{FsOp::Rename, "before the look"}, {FsOp::Delete, "after the look"}};
    for (Backend backend : kAllBackends) {
        for (const bool canExchange : {true, false}) {
            if (!canExchange && backend != Backend::Memory) continue;  // real volumes decide for themselves
            for (const auto& [moment, when] : moments) {
                for (const auto& c : cases) {
                    SCOPED_TRACE(std::string(backendName(backend)) + (canExchange ? "" : " without exchange") + ", " + when +
                                 ": " + c.what);
                    auto tree = Tree::make(backend);
                    if (!canExchange) tree->memory()->setCanExchange(false);
                    tree->add(c.games);
                    const Path gameA = tree->at("A");  // as the linker below is given it
                    const Path above = gameA.substr(0, gameA.rfind('\\') + 1);
                    bool saved = false, tried = false;
                    const BetweenCalls::Hook hook = [&](FsOp op, const Path& path) {
                        const std::string name = path.substr(path.rfind('\\') + 1);
                        if (tried || op != moment || !path.starts_with(above) || !c.chosen(name)) return;
                        tried = true;
                        // Windows refuses a save over a name the run holds: then there is nothing to keep.
                        try {
                            tree->saveNewVersion(path.substr(above.size()), "saved meanwhile");
                            saved = true;
                        } catch (const std::exception&) {
                        }
                    };
                    WrappedGames racing = wrapEach<BetweenCalls>(tree->fs(), hook);
                    LinkObserver quiet;
                    LinkResources(racing, tree->at("A"), {tree->at("B")}, c.options, quiet, {});

                    // A keeper is made only where two names cannot change places.
                    if (std::string(c.what) != "a keeper") {
                        EXPECT_TRUE(tried) << "no such removal";
                    }
                    std::multiset<std::string> contents;
                    for (const auto& [path, bytes] : filesOf(tree->snapshot())) contents.insert(bytes);
                    if (saved) {
                        EXPECT_TRUE(contents.contains("saved meanwhile")) << "lost";
                    }
                }
            }
        }
    }
}

// Where the volume cannot exchange two names, a replacement takes several steps; a new version of
// another size saved before any one of them is never lost, and the next run leaves no name behind.
TEST(AnotherProgram, SavesANewVersionBeforeAnyStepOfAReplacement) {
    const FsOp ops[] = {FsOp::Identify, FsOp::Link, FsOp::Rename, FsOp::Delete};
    for (FsOp op : ops) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(fsOpName(op)) + " call " + std::to_string(n));
            auto tree = Tree::make(Backend::Memory);
            tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\x.bsp", "AAAA"}, {"B\\cstrike\\maps\\x.bsp", "BBBB"}});
            int calls = 0;
            bool saved = false;
            tree->memory()->beforeEach(op, [&](const Path&) {
                if (++calls == n && !saved) {
                    saved = true;
                    tree->saveNewVersion("A\\cstrike\\maps\\x.bsp", "new version");
                }
            });
            runTwo(tree->fs(), *tree);
            tree->memory()->beforeEach(op, nullptr);
            if (!saved) break;  // past the run's last call of this kind

            EXPECT_EQ(tree->read("A\\cstrike\\maps\\x.bsp"), "new version");
            runTwo(tree->fs(), *tree);
            EXPECT_EQ(tree->read("A\\cstrike\\maps\\x.bsp"), "new version");
            EXPECT_EQ(tree->read("B\\cstrike\\maps\\x.bsp"), "BBBB");
            for (const auto& [path, contents] : filesOf(tree->snapshot())) EXPECT_FALSE(isTemporaryPath(path)) << path;
        }
    }
}

}  // namespace
}  // namespace tandemir::testing

namespace tandemir::testing {
namespace {

// Swaps a game folder around the moment the run opens it: before (its parent for a link to a folder
// outside, so that the checked path now leads there), or just after it was locked (the game folder
// itself for a link to the outside). The run checks, locks and acts only in the folder it opened: it
// refuses a root reached through a link, and never acts through one swapped in later.
class SwapAtOpening final : public PassThroughFileSystem {
public:
    SwapAtOpening(FileSystem& inner, std::function<void()> beforeOpening) : PassThroughFileSystem(inner), before_(std::move(beforeOpening)) {}
    std::unique_ptr<GameFolders> openGameFolders(std::span<const Path> roots) override {
        if (before_) std::exchange(before_, nullptr)();
        return PassThroughFileSystem::openGameFolders(roots);
    }

private:
    std::function<void()> before_;
};

class SwapAfterLock final : public PassThroughGameFolders {
public:
    SwapAfterLock(std::unique_ptr<GameFolders> inner, std::function<void()>& swap)
        : PassThroughGameFolders(std::move(inner)), swap_(swap) {}
    std::unique_ptr<FolderLock> lock(std::size_t root, FsStatus* why) override {
        auto held = PassThroughGameFolders::lock(root, why);
        if (held && root + 1 == roots().size() && swap_) std::exchange(swap_, nullptr)();
        return held;
    }

private:
    std::function<void()>& swap_;
};

TEST(AnotherProgram, SwapsAGameFolderAroundItsOpeningAndTheRunActsOnlyWhereItOpened) {
    for (Backend backend : kAllBackends) {
        for (const bool afterLock : {false, true}) {
            SCOPED_TRACE(std::string(backendName(backend)) + (afterLock ? ": after the lock" : ": before the opening"));
            auto tree = Tree::make(backend);
            if (!tree->canMakeLinks()) GTEST_SKIP() << "no symbolic links on this side";
            // Game 1 lies in P; outside, O\A looks just like it, with files of the same sizes.
            tree->add({{"P\\A\\cstrike\\maps\\a.bsp", "aa"}, {"B\\cstrike\\maps\\a.bsp", "bb"},
                       {"B\\cstrike\\maps\\b.bsp", "b"}, {"O\\A\\cstrike\\maps\\a.bsp", "oo"}});
            const auto outsideBefore = rowsUnder(tree->snapshot(), "O\\");
            SlotSnapshot slots;
            slots[0] = {true, tree->at("P\\A")};
            slots[1] = {true, tree->at("B")};
            NoProgress progress;
            NoMessages messages;
            LinkObserver quiet;
            SyncResult result;
            if (afterLock) {
                std::function<void()> swap = [&] {
                    tree->rename("P\\A", "P\\A-away");
                    tree->add(FileSpec{"P\\A", ">>O\\A"});
                };
                WrappedGames fs = wrapEach<SwapAfterLock>(tree->fs(), swap);
                result = SyncWorker(slots, {}, fs, progress, messages, quiet);
                EXPECT_EQ(result.outcome, SyncOutcome::Completed) << result.message;
#ifndef _WIN32
                // Wine's server names a new file by the folder's path, which now leads elsewhere: the
                // Windows side refuses such an act there (and Windows itself acts in the folder held).
                EXPECT_EQ(tree->read("P\\A-away\\cstrike\\maps\\b.bsp"), "b") << "acted in the folder it opened";
#endif
            } else {
                SwapAtOpening fs(tree->fs(), [&] {
                    tree->rename("P", "P-away");
                    tree->add(FileSpec{"P", ">>O"});
                });
                result = SyncWorker(slots, {}, fs, progress, messages, quiet);
                EXPECT_EQ(result.outcome, SyncOutcome::Refused);
                EXPECT_EQ(result.message, folderMissingMessage(1));
            }
            EXPECT_EQ(rowsUnder(tree->snapshot(), "O\\"), outsideBefore) << "the outside folder was changed";
        }
    }
}

}  // namespace
}  // namespace tandemir::testing
