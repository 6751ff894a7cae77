// Any single operation may fail: a full disk, a file in use, a file at its link limit. Whatever
// fails, no file may be lost or hold data other than its own or the copy the run gives it, and a
// later run without the failure finishes the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "support/TreeFixture.h"
#include "support/WrappedGames.h"
#include "engine/fs/GameFolders.h"
#include "engine/fs/PreviewFileSystem.h"
#include "engine/link/ResourceLinker.h"
#include "engine/run/SyncRun.h"

namespace tandemir::testing {
namespace {

const std::vector<FileSpec> kFolders = {
    {"A\\cstrike\\maps\\same.bsp", "AAAA"},          // replaced in B and C
    {"A\\cstrike\\maps\\ro.bsp", "RRRR", true},      // read-only source
    {"A\\cstrike\\halflife.wad", "W"},
    {"A\\cstrike\\sound\\deep\\s.wav", "snd"},
    {"B\\cstrike\\maps\\same.bsp", "BBBB"},
    {"B\\cstrike\\maps\\ro.bsp", "rrrr", true},      // read-only target
    {"B\\cstrike\\maps\\other.bsp", "only in B"},
    {"C\\cstrike\\maps\\same.bsp", "CCCC"},
    {"C\\cstrike\\maps\\size.bsp", "different"},
    {"A\\cstrike\\maps\\size.bsp", "diff"},
};

SlotSnapshot threeSlots(Tree& tree) {
    SlotSnapshot slots;
    slots[0] = {true, tree.at("A")};
    slots[1] = {true, tree.at("B")};
    slots[2] = {true, tree.at("C")};
    return slots;
}

// In step: every folder holds every name, and one more run finds nothing to do.
void expectInStep(Tree& tree, const SlotSnapshot& slots) {
    std::map<std::string, int> names;
    for (const auto& row : tree.snapshot()) names[row.substr(1, row.find('|') - 1)]++;
    for (const auto& [name, count] : names) EXPECT_EQ(count, 3) << name;
    NoProgress progress;
    NoMessages messages;
    LinkObserver quiet;
    const RunCounts counts = SyncWorker(slots, {}, tree.fs(), progress, messages, quiet).counts;
    EXPECT_EQ(counts[RunAction::Link] + counts[RunAction::Replace] + counts[RunAction::CreateFolder], 0u);
}

class InjectedFailure : public ::testing::TestWithParam<Backend> {};

TEST_P(InjectedFailure, NoFileIsLostAndTheNextRunFinishesTheJob) {
    const FsOp ops[] = {FsOp::List, FsOp::Identify, FsOp::Delete, FsOp::SetAttributes,
                        FsOp::CreateFolder, FsOp::Link, FsOp::Rename};
    NoProgress progress;
    NoMessages messages;
    LinkObserver quiet;
    std::map<std::string, std::string> original;
    std::map<FsOp, int> calls;  // how often a clean run makes each operation
    {
        auto counting = Tree::make(GetParam());
        counting->add(kFolders);
        original = filesOf(counting->snapshot());
        SyncWorker(threeSlots(*counting), {}, counting->fs(), progress, messages, quiet);
        for (FsOp op : ops) calls[op] = counting->memory()->callCount(op);
    }

    for (const auto& [op, count] : calls) {
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(std::string(fsOpName(op)) + " call " + std::to_string(n));
            auto tree = Tree::make(GetParam());
            tree->add(kFolders);
            tree->memory()->failNth(op, n);
            SyncWorker(threeSlots(*tree), {}, tree->fs(), progress, messages, quiet);
            tree->memory()->failNth(op, 0);
            expectNothingLost(original, filesOf(tree->snapshot()));

            SyncWorker(threeSlots(*tree), {}, tree->fs(), progress, messages, quiet);
            expectNothingLost(original, filesOf(tree->snapshot()));
            expectInStep(*tree, threeSlots(*tree));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Listings, InjectedFailure, ::testing::ValuesIn(kMemoryBackends),
                         [](const ::testing::TestParamInfo<Backend>& param) { return backendName(param.param); });

TEST(InjectedFailureOnAPath, FailingOnOnePathSkipsOnlyThatName) {
    struct Case {
        const char* what;
        FsOp op;
        std::string path;       // relative; a temporary name in this folder when it ends in "\\"
        std::string file;       // the name that must keep its own data
        std::string contents;
        std::string elsewhere;  // a name the run must still link
        std::uint64_t failures = 1;
    };
    const Case cases[] = {
        // Both replacements in that folder fail: same.bsp and the read-only ro.bsp.
        {"link under the temporary name", FsOp::Link, "B\\cstrike\\maps\\", "B\\cstrike\\maps\\same.bsp", "BBBB",
         "B\\cstrike\\halflife.wad", 2},
        {"rename over the target", FsOp::Rename, "C\\cstrike\\maps\\same.bsp", "C\\cstrike\\maps\\same.bsp",
         "CCCC", "C\\cstrike\\sound\\deep\\s.wav"},
        {"identity of the target", FsOp::Identify, "B\\cstrike\\maps\\same.bsp", "B\\cstrike\\maps\\same.bsp",
         "BBBB", "B\\cstrike\\maps\\ro.bsp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tree = Tree::make(Backend::Memory);
        tree->add(kFolders);
        const Path chosen = tree->at(c.path);
        tree->memory()->failWhen(c.op, [chosen](const Path& path) {
            return chosen.ends_with("\\") ? path.starts_with(chosen) && isTemporaryPath(path) : path == chosen;
        });
        StatsObserver stats;
        LinkResources(tree->fs(), tree->at("A"), {tree->at("B"), tree->at("C")}, {}, stats, {});
        EXPECT_EQ(tree->read(c.file), c.contents);
        EXPECT_EQ(tree->read(c.elsewhere), tree->read("A" + c.elsewhere.substr(1)));
        ASSERT_EQ(stats.counts().failureCount, c.failures);
        for (const auto& failure : stats.counts().failures) EXPECT_EQ(failure.op, c.op) << failure.path;
        for (const auto& [path, contents] : filesOf(tree->snapshot())) EXPECT_FALSE(isTemporaryPath(path)) << path;
    }
}

// A process killed between making the new name and renaming it over the target leaves the new
// name behind. Beside the top-level ".wad" files, whose row lists only "*.wad", the next run must
// find it all the same; the dry run says it will.
class KilledBeforeTheRename : public ::testing::TestWithParam<Backend> {};

TEST_P(KilledBeforeTheRename, TheNextRunLeavesNoTemporaryNameBesideWadFiles) {
    // Dies at its first rename or exchange: from then on nothing it is asked to change is changed.
    class Dying final : public PassThroughGameFolders {
    public:
        using PassThroughGameFolders::PassThroughGameFolders;
        FsStatus renameFile(const Path&, const Path&) override { return dead(); }
        FsStatus exchange(const Path&, const Path&) override { return dead(); }
        FsStatus removeFile(const Path& path) override { return dead_ ? dead() : PassThroughGameFolders::removeFile(path); }
        FsStatus createHardLink(const Path& newPath, const Path& existing) override {
            return dead_ ? dead() : PassThroughGameFolders::createHardLink(newPath, existing);
        }
        FsStatus createFolder(const Path& path) override {
            return dead_ ? dead() : PassThroughGameFolders::createFolder(path);
        }
        std::unique_ptr<HeldFile> hold(const Path& path, FsStatus* why, HoldFor) override {
            return holdByName(*this, path, why);
        }

    private:
        FsStatus dead() {
            dead_ = true;
            return FsStatus::failure(FsStatus::Kind::Other);
        }
        bool dead_ = false;
    };
    auto tree = Tree::make(GetParam());
    tree->add({{"A\\cstrike\\halflife.wad", "WWWW"}, {"B\\cstrike\\halflife.wad", "wwww"},
               {"B\\cstrike\\~tandemir-0123456789abcdef~", "a user's own file in the reserved form"}});
    const SlotSnapshot slots = {SlotState{true, tree->at("A")}, SlotState{true, tree->at("B")}};
    NoProgress progress;
    NoMessages messages;
    LinkObserver quiet;
    WrappedGames dying = wrapEach<Dying>(tree->fs());
    SyncWorker(slots, {}, dying, progress, messages, quiet);
    auto strays = [&] {
        int count = 0;
        for (const auto& [path, contents] : filesOf(tree->snapshot())) count += isTemporaryPath(path) && contents != "a user's own file in the reserved form";
        return count;
    };
    // The new name the target was to be replaced by.
    ASSERT_EQ(strays(), 1) << "the kill should have left the new name behind";

    StatsObserver predicted;
    SyncWorker(slots, {.dryRun = true}, tree->fs(), progress, messages, predicted);
    EXPECT_EQ(predicted.counts()[RunAction::RemoveStray], 1u);

    StatsObserver done;
    SyncWorker(slots, {}, tree->fs(), progress, messages, done);
    EXPECT_EQ(done.counts()[RunAction::RemoveStray], 1u);
    EXPECT_EQ(strays(), 0);
    EXPECT_EQ(tree->read("B\\cstrike\\~tandemir-0123456789abcdef~"), "a user's own file in the reserved form");
    EXPECT_EQ(tree->read("A\\cstrike\\halflife.wad"), "wwww");  // the last source's copy, as always
}

INSTANTIATE_TEST_SUITE_P(Sides, KilledBeforeTheRename, ::testing::ValuesIn(kAllBackends),
                         [](const ::testing::TestParamInfo<Backend>& param) { return backendName(param.param); });

// A run killed at any one of its changes, a replacement's steps among them: from that change on
// nothing it asks for is done, as if the process had died there. What it leaves behind loses no
// name, and the next run removes every temporary name and finishes the job.
class KilledAtAnyChange : public ::testing::TestWithParam<Backend> {};

TEST_P(KilledAtAnyChange, LosesNothingAndTheNextRunLeavesNoTemporaryName) {
    const FsOp changes[] = {FsOp::Link, FsOp::Rename, FsOp::Delete, FsOp::CreateFolder, FsOp::SetAttributes};
    NoProgress progress;
    NoMessages messages;
    LinkObserver quiet;
    std::map<std::string, std::string> original;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed at change " + std::to_string(n));
        auto tree = Tree::make(GetParam());
        tree->add(kFolders);
        if (n == 1) original = filesOf(tree->snapshot());
        int made = 0;
        for (FsOp op : changes) tree->memory()->failWhen(op, [&](const Path&) { return ++made >= n; });
        SyncWorker(threeSlots(*tree), {}, tree->fs(), progress, messages, quiet);
        for (FsOp op : changes) tree->memory()->failWhen(op, [](const Path&) { return false; });
        if (made < n) break;  // the whole run made fewer changes
        // Where a volume cannot exchange two names, a replacement moves the copy it checked aside
        // before the new name takes its place: killed in between, the copy waits under a temporary
        // name beside it, and the next run puts the name back.
        const auto killed = filesOf(tree->snapshot());
        for (const auto& [path, contents] : original) {
            if (killed.contains(path)) continue;
            const std::string folder = path.substr(0, path.rfind('\\') + 1);
            bool waiting = false;
            for (const auto& [name, held] : killed) {
                waiting = waiting || (isTemporaryPath(name) && name.starts_with(folder) && held.size() == contents.size());
            }
            EXPECT_TRUE(waiting) << path << " is gone";
        }

        SyncWorker(threeSlots(*tree), {}, tree->fs(), progress, messages, quiet);
        expectNothingLost(original, filesOf(tree->snapshot()));
        expectInStep(*tree, threeSlots(*tree));
    }
}

INSTANTIATE_TEST_SUITE_P(Listings, KilledAtAnyChange, ::testing::ValuesIn(kMemoryBackends),
                         [](const ::testing::TestParamInfo<Backend>& param) { return backendName(param.param); });

// A file another program holds open without delete sharing (a running game's map, a file a scanner
// reads): no name of it can be renamed or removed. The run meets it as the source of one game's
// replacement and as the target of the other's: one cause, told once. No temporary name is made for
// it, so none is left behind.
TEST(HeldFile, IsOneFailurePerReplacementAndLeavesNoTemporaryName) {
    for (const std::string held : {"A", "B"}) {
        SCOPED_TRACE("held in game " + held);
        auto tree = Tree::make(Backend::Memory);
        tree->add({{"A\\cstrike\\maps\\x.bsp", "AAAA"}, {"B\\cstrike\\maps\\x.bsp", "BBBB"},
                   {"A\\cstrike\\maps\\y.bsp", "y"}});
        tree->memory()->holdOpen(tree->at(held + "\\cstrike\\maps\\x.bsp"));
        NoProgress progress;
        NoMessages messages;
        LinkObserver quiet;
        const SlotSnapshot slots = {SlotState{true, tree->at("A")}, SlotState{true, tree->at("B")}};
        const RunCounts counts = SyncWorker(slots, {}, tree->fs(), progress, messages, quiet).counts;

        EXPECT_EQ(tree->read("A\\cstrike\\maps\\x.bsp"), "AAAA");
        EXPECT_EQ(tree->read("B\\cstrike\\maps\\x.bsp"), "BBBB");
        EXPECT_EQ(tree->read("B\\cstrike\\maps\\y.bsp"), "y");
        ASSERT_EQ(counts.failureCount, 1u);
        for (const auto& failure : counts.failures) {
            EXPECT_NE(failure.op, FsOp::Delete) << failure.path;
            EXPECT_EQ(failure.nativeError, tree->memory()->namesRemovable(tree->at(held + "\\cstrike\\maps\\x.bsp")).nativeError);
        }
        for (const auto& [path, contents] : filesOf(tree->snapshot())) EXPECT_FALSE(isTemporaryPath(path)) << path;
    }
}

// A temporary name that cannot be removed when its replacement fails (a scanner holding the new
// file for a moment) is tried once more at the end of the run: gone then, it is no failure; still
// there, it is told once.
TEST(TemporaryNameLeft, IsTriedAgainAtTheEndAndToldOnlyIfItStays) {
    struct Case {
        const char* what;
        int refusedDeletes;  // of temporary names, before they may go
        std::uint64_t deleteFailures;
        bool nameLeft;
    };
    const Case cases[] = {
        {"held for a moment", 2, 0, false},
        {"held to the end", 1000, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tree = Tree::make(Backend::Memory);
        tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\x.bsp", "AAAA"}, {"B\\cstrike\\maps\\x.bsp", "BBBB"}});
        // Game A's copy cannot be replaced, so the name made for it must go again.
        tree->memory()->failWhen(FsOp::Rename, [&](const Path& path) { return path == tree->at("A\\cstrike\\maps\\x.bsp"); });
        int refused = 0;
        tree->memory()->failWhen(FsOp::Delete, [&](const Path& path) {
            return isTemporaryPath(path.substr(tree->at("").size())) && refused++ < c.refusedDeletes;
        });
        StatsObserver stats;
        LinkResources(tree->fs(), tree->at("B"), {tree->at("A")}, {}, stats, {});

        EXPECT_EQ(tree->read("A\\cstrike\\maps\\x.bsp"), "AAAA");
        std::uint64_t deleteFailures = 0;
        for (const auto& failure : stats.counts().failures) deleteFailures += failure.op == FsOp::Delete;
        EXPECT_EQ(deleteFailures, c.deleteFailures);
        bool nameLeft = false;
        for (const auto& [path, contents] : filesOf(tree->snapshot())) nameLeft = nameLeft || isTemporaryPath(path);
        EXPECT_EQ(nameLeft, c.nameLeft);
    }
}

// A read-only mark is cleared only so that an act can go through; when the act fails for another
// reason (a folder the user may not write in), the file keeps its mark.
TEST(InjectedFailureOnAPath, AReadOnlyMarkClearedForAnActThatFailsIsSetAgain) {
    struct Case {
        const char* what;
        std::vector<FileSpec> specs;
        FsOp op;
        std::string failing;  // relative; every temporary name in it when it ends in "\\"
        std::vector<std::string> stillReadOnly;
        LinkOptions options = {};
    };
    const Case cases[] = {
        {"replacement whose new name cannot be made",
         {{"A\\cstrike\\maps\\x.bsp", "AAAA", true}, {"B\\cstrike\\maps\\x.bsp", "BBBB", true}},
         FsOp::Link, "B\\cstrike\\maps\\",
         {"A\\cstrike\\maps\\x.bsp", "B\\cstrike\\maps\\x.bsp"}},
        {"replacement whose rename fails",
         {{"A\\cstrike\\maps\\x.bsp", "AAAA", true}, {"B\\cstrike\\maps\\x.bsp", "BBBB", true}},
         FsOp::Rename, "B\\cstrike\\maps\\x.bsp",
         {"A\\cstrike\\maps\\x.bsp", "B\\cstrike\\maps\\x.bsp"}},
        {".ztmp file that cannot be deleted", {{"A\\cstrike\\maps\\w.ztmp", "z", true}, {"B\\cstrike\\", ""}},
         FsOp::Delete, "A\\cstrike\\maps\\w.ztmp", {"A\\cstrike\\maps\\w.ztmp"}, {.deleteZtmp = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tree = Tree::make(Backend::Memory);
        tree->add(c.specs);
        const Path chosen = tree->at(c.failing);
        auto failing = [chosen](const Path& path) {
            return chosen.ends_with("\\") ? path.starts_with(chosen) && isTemporaryPath(path) : path == chosen;
        };
        tree->memory()->failWhen(c.op, failing, FsStatus::Kind::AccessDenied);
        // A name is taken to a temporary one before it is removed: where its removal is refused, so is
        // that.
        if (c.op == FsOp::Delete) {
            const Path folder = chosen.substr(0, chosen.rfind('\\') + 1);
            tree->memory()->failWhen(FsOp::Rename, [folder](const Path& path) {
                return path.starts_with(folder) && isTemporaryPath(path);
            }, FsStatus::Kind::AccessDenied);
        }
        StatsObserver stats;
        LinkResources(tree->fs(), tree->at("A"), {tree->at("B")}, c.options, stats, {});
        EXPECT_GE(stats.counts().failureCount, 1u);
        const auto after = tree->snapshot();
        for (const auto& path : c.stillReadOnly) {
            const bool marked = std::any_of(after.begin(), after.end(), [&](const std::string& row) {
                return row.starts_with(path + "|") && row.ends_with("|ro");
            });
            EXPECT_TRUE(marked) << path << " lost its read-only mark";
        }
        for (const auto& [path, contents] : filesOf(after)) EXPECT_FALSE(isTemporaryPath(path)) << path;
    }
}

// A file can have only so many names (1024 on NTFS). When the source has reached that, the
// replacement cannot be made, and the target must keep its own data rather than be deleted first.
TEST(LinkLimit, SourceAtItsLinkLimitLeavesTheTargetInPlace) {
    auto tree = Tree::make(Backend::Memory);
    tree->add({{"A\\cstrike\\maps\\x.bsp", "new"}, {"A\\cstrike\\maps\\y.bsp", "@A\\cstrike\\maps\\x.bsp"},
               {"B\\cstrike\\maps\\x.bsp", "old"}, {"B\\cstrike\\maps\\z.bsp", "zz"}});
    tree->memory()->setMaxLinks(2);
    StatsObserver stats;
    LinkResources(tree->fs(), tree->at("A"), {tree->at("B")}, {}, stats, {});
    EXPECT_EQ(tree->read("B\\cstrike\\maps\\x.bsp"), "old");
    EXPECT_EQ(tree->read("B\\cstrike\\maps\\z.bsp"), "zz");
    EXPECT_EQ(stats.counts()[RunAction::Replace], 0u);
    EXPECT_EQ(stats.counts().failureCount, 2u);  // x.bsp and y.bsp could not be linked
}

}  // namespace
}  // namespace tandemir::testing
