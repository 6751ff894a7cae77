// The rules a run keeps, kept by every command that walks game folders: a game made independent and
// the space report skip what a run skips, and put back a read-only mark as a run does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game/Detach.h"
#include "engine/game/SpaceReport.h"
#include "engine/run/SyncRun.h"
#include "support/MemoryFileSystem.h"
#include "support/TreeFixture.h"

namespace tandemir::testing {
namespace {

// Two names that are one where letter case does not count: which of the two an act would reach is
// not known, so every command leaves both alone, a category's own folder as well as a file.
TEST(Twins, AreSkippedByTheRunTheDetachAndTheReportAlike) {
    struct Case {
        const char* name;
        std::vector<std::string> twins;  // below M:\ROOT\B\CSTRIKE\, each holding 2 bytes
    };
    const Case cases[] = {
        {"files", {"MAPS\\x.bsp", "MAPS\\X.BSP"}},
        {"category folders", {"maps\\x.bsp", "MAPS\\y.bsp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made while letter case counted, then read the way Windows reads names.
        MemoryFileSystem memory;
        const std::string b = "M:\\ROOT\\B\\CSTRIKE\\";
        memory.addFolder("M:\\ROOT\\A\\CSTRIKE");
        memory.addFile("M:\\ROOT\\C\\CSTRIKE\\SHARED", "xx");
        for (const auto& twin : c.twins) {
            memory.addFolder(b + twin.substr(0, twin.find('\\')));
            ASSERT_TRUE(memory.createHardLink(b + twin, "M:\\ROOT\\C\\CSTRIKE\\SHARED").ok());
        }
        memory.setIgnoreCase(true);
        const auto before = memory.snapshot("M:\\ROOT");
        NoProgress progress;
        NoMessages messages;

        DetachObserver quiet;
        const DetachResult detached = detachGameFolder("M:\\ROOT\\B", {}, memory, progress, messages, quiet);
        ASSERT_EQ(detached.outcome, SyncOutcome::Completed) << detached.message;
        EXPECT_EQ(detached.filesCopied, 0u);
        EXPECT_GE(detached.counts[RunAction::SkipName], 1u);
        EXPECT_EQ(memory.snapshot("M:\\ROOT"), before) << "the detach acted on a twin";

        LinkObserver none;
        const SpaceReportResult report = reportSpace(numbered({"M:\\ROOT\\B"}), memory, progress, none);
        ASSERT_EQ(report.outcome, SyncOutcome::Completed) << report.message;
        EXPECT_EQ(report.report.apparentBytes, 0u) << "the report counted a twin";
        EXPECT_GE(report.counts[RunAction::SkipName], 1u);

        SlotSnapshot slots;
        slots[0] = {true, "M:\\ROOT\\A"};
        slots[1] = {true, "M:\\ROOT\\B"};
        const SyncResult run = SyncWorker(slots, {}, memory, progress, messages, none);
        ASSERT_EQ(run.outcome, SyncOutcome::Completed) << run.message;
        EXPECT_FALSE(memory.fileExists("M:\\ROOT\\A\\CSTRIKE\\MAPS\\x.bsp")) << "the run linked a twin";
        EXPECT_FALSE(memory.fileExists("M:\\ROOT\\A\\CSTRIKE\\MAPS\\y.bsp")) << "the run linked a twin";
    }
}

// A leftover whose removal fails once its read-only mark was cleared gets its mark back, as the
// run's own acts do.
TEST(DetachReadOnly, AMarkClearedForARemovalThatFailsIsSetAgain) {
    auto tree = Tree::make(Backend::Memory);
    const std::string leftover = "B\\cstrike\\maps\\~tandemir-00000000000000aa~";
    tree->add({{"C\\cstrike\\maps\\x.bsp", "xx", true}, {"B\\cstrike\\maps\\x.bsp", "@C\\cstrike\\maps\\x.bsp"},
               {leftover, "@C\\cstrike\\maps\\x.bsp"}});
    tree->memory()->failWhen(FsOp::Delete, [&](const Path& path) { return path == tree->at(leftover); });
    // A name is taken to a temporary one before it is removed: where its removal is refused, so is that.
    const Path folder = tree->at("B\\cstrike\\maps\\");
    tree->memory()->failWhen(FsOp::Rename, [&](const Path& path) { return path.starts_with(folder) && isTemporaryPath(path); });
    NoProgress progress;
    NoMessages messages;
    DetachObserver quiet;
    const DetachResult detached = detachGameFolder(tree->at("B"), {}, tree->fs(), progress, messages, quiet);
    ASSERT_EQ(detached.outcome, SyncOutcome::Completed);
    EXPECT_GE(detached.counts.failureCount, 1u);
    for (const auto& row : tree->snapshot()) {
        if (row.starts_with("C\\cstrike\\maps\\x.bsp|")) {
            EXPECT_TRUE(row.ends_with("|ro")) << row;
        }
    }
}

}  // namespace
}  // namespace tandemir::testing
