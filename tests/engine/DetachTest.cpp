// One game given its own copies back, and the report of what the links save: the whole tree after
// the work, on the in-memory sides and the real disk; a kill at every step of the work; a disk too
// full; the report's figures against a count made from the tree itself.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "engine/game/Detach.h"
#include "engine/link/NameRules.h"
#include "engine/game/SpaceReport.h"
#include "support/TreeFixture.h"

namespace tandemir::testing {
namespace {

DetachResult detach(Tree& tree, const std::string& game, bool dryRun = false) {
    NoProgress progress;
    NoMessages messages;
    DetachObserver observer;
    return detachGameFolder(tree.at(game), {.dryRun = dryRun}, tree.fs(), progress, messages, observer);
}

// Game B shares files with A (and one with C too) in every kind of resource place; A and C, and B's
// configuration outside the resource places, must keep sharing.
const std::vector<FileSpec> kSharedGames = {
    {"A\\cstrike\\maps\\de_dust.bsp", "dust"},
    {"B\\cstrike\\maps\\de_dust.bsp", "@A\\cstrike\\maps\\de_dust.bsp"},
    {"C\\cstrike\\maps\\de_dust.bsp", "@A\\cstrike\\maps\\de_dust.bsp"},
    {"A\\cstrike\\sound\\weapons\\ak.wav", "bang"},
    {"B\\cstrike\\sound\\weapons\\ak.wav", "@A\\cstrike\\sound\\weapons\\ak.wav"},
    {"A\\cstrike\\halflife.wad", "wad"},
    {"B\\cstrike\\halflife.wad", "@A\\cstrike\\halflife.wad"},
    {"A\\cstrike\\config.cfg", "cfg"},
    {"B\\cstrike\\config.cfg", "@A\\cstrike\\config.cfg"},
    {"B\\cstrike\\maps\\mine.bsp", "mine"},
    // Two names of one file inside B alone: each gets a file of its own.
    {"B\\cstrike\\sprites\\a.spr", "spr"},
    {"B\\cstrike\\sprites\\b.spr", "@B\\cstrike\\sprites\\a.spr"},
    // Read-only: its mark belongs to every name, so it stays shared.
    {"A\\cstrike\\models\\ro.mdl", "ro", true},
    {"B\\cstrike\\models\\ro.mdl", "@A\\cstrike\\models\\ro.mdl"},
};

const std::vector<std::string> kDetachedB = {
    "A\\", "A\\cstrike\\", "A\\cstrike\\config.cfg|cfg|A", "A\\cstrike\\halflife.wad|wad|.",
    "A\\cstrike\\maps\\", "A\\cstrike\\maps\\de_dust.bsp|dust|B", "A\\cstrike\\models\\",
    "A\\cstrike\\models\\ro.mdl|ro|C|ro", "A\\cstrike\\sound\\", "A\\cstrike\\sound\\weapons\\",
    "A\\cstrike\\sound\\weapons\\ak.wav|bang|.",
    "B\\", "B\\cstrike\\", "B\\cstrike\\config.cfg|cfg|A", "B\\cstrike\\halflife.wad|wad|.",
    "B\\cstrike\\maps\\", "B\\cstrike\\maps\\de_dust.bsp|dust|.", "B\\cstrike\\maps\\mine.bsp|mine|.",
    "B\\cstrike\\models\\", "B\\cstrike\\models\\ro.mdl|ro|C|ro", "B\\cstrike\\sound\\",
    "B\\cstrike\\sound\\weapons\\", "B\\cstrike\\sound\\weapons\\ak.wav|bang|.", "B\\cstrike\\sprites\\",
    "B\\cstrike\\sprites\\a.spr|spr|.", "B\\cstrike\\sprites\\b.spr|spr|.",
    "C\\", "C\\cstrike\\", "C\\cstrike\\maps\\", "C\\cstrike\\maps\\de_dust.bsp|dust|B",
};

// A file's times as reading it finds them.
std::optional<FileTimes> timesOf(Tree& tree, const std::string& relative) {
    const auto reader = tree.look()->openForReading(tree.at(relative));
    return reader ? std::optional<FileTimes>(reader->times()) : std::nullopt;
}

class DetachedGame : public ::testing::TestWithParam<Backend> {};

TEST_P(DetachedGame, GetsItsOwnCopiesWithTheirTimesAndNothingElseChanges) {
    auto tree = Tree::make(GetParam());
    tree->add(kSharedGames);
    const auto timesBefore = timesOf(*tree, "A\\cstrike\\maps\\de_dust.bsp");
    ASSERT_TRUE(timesBefore);

    const DetachResult result = detach(*tree, "B");
    EXPECT_EQ(result.outcome, SyncOutcome::Completed);
    EXPECT_EQ(result.counts.failureCount, 0u);
    // b.spr is a.spr's file's only name once a.spr has its copy: four copies, not five.
    EXPECT_EQ(result.filesCopied, 4u);
    EXPECT_EQ(result.bytesCopied, 4u + 4 + 3 + 3);
    EXPECT_EQ(result.keptReadOnly, 1u);
    EXPECT_EQ(tree->snapshot(), kDetachedB);

    const auto copied = timesOf(*tree, "B\\cstrike\\maps\\de_dust.bsp");
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->lastWrite, timesBefore->lastWrite);

    // Done is done: the next time finds nothing to copy.
    const DetachResult again = detach(*tree, "B");
    EXPECT_EQ(again.filesToCopy, 0u);
    EXPECT_EQ(tree->snapshot(), kDetachedB);
}

TEST_P(DetachedGame, DryRunListsTheCopiesAndTheirBytesAndChangesNothing) {
    auto tree = Tree::make(GetParam());
    tree->add(kSharedGames);
    const auto before = tree->snapshot();
    struct Listing final : DetachObserver {
        void onCopy(const Path& path, std::uint64_t size) override {
            copies[path.substr(path.find("cstrike"))] = size;
        }
        std::map<Path, std::uint64_t> copies;
    } listing;
    NoProgress progress;
    NoMessages messages;
    const DetachResult result =
        detachGameFolder(tree->at("B"), {.dryRun = true}, tree->fs(), progress, messages, listing);
    EXPECT_EQ(result.outcome, SyncOutcome::Completed);
    // Counted before anything changes, so two names of one file in the game count twice: the
    // space asked for is never too little.
    EXPECT_EQ(result.filesToCopy, 5u);
    // On a real volume each copy takes whole allocation units and a file record.
    if (tree->memory()) {
        EXPECT_EQ(result.bytesNeeded, 17u);
    } else {
        EXPECT_GE(result.bytesNeeded, 5u * 1024u);
    }
    EXPECT_EQ(result.filesCopied, 0u);
    EXPECT_EQ(listing.copies.size(), 5u);
    EXPECT_EQ(listing.copies["cstrike\\halflife.wad"], 3u);
    EXPECT_EQ(tree->snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Sides, DetachedGame, ::testing::ValuesIn(kAllBackends),
                         [](const auto& param) { return std::string(backendName(param.param)); });

// A kill is an end at any call: the work stops there, leaving the tree as that call found it.
struct Killed {};

constexpr FsOp kEveryOp[] = {FsOp::List,   FsOp::Identify, FsOp::Delete,      FsOp::SetAttributes, FsOp::CreateFolder,
                             FsOp::Link,   FsOp::Rename,   FsOp::VolumeQuery, FsOp::Read,          FsOp::Write};

// Every call of the file system passes `onCall` first.
void beforeEveryCall(MemoryFileSystem& fs, const std::function<void()>& onCall) {
    for (FsOp op : kEveryOp) fs.beforeEach(op, [onCall](const Path&) { onCall(); });
}

TEST(DetachKilled, AtEveryStepLosesNothingAndTheNextDetachFinishes) {
    // Counted once: how many calls a whole detach makes.
    int calls = 0;
    {
        auto tree = Tree::make(Backend::Memory);
        tree->add(kSharedGames);
        beforeEveryCall(*tree->memory(), [&] { ++calls; });
        detach(*tree, "B");
    }
    ASSERT_GT(calls, 20);
    for (int killAt = 1; killAt <= calls; ++killAt) {
        SCOPED_TRACE("killed at call " + std::to_string(killAt));
        auto tree = Tree::make(Backend::Memory);
        tree->add(kSharedGames);
        const auto original = filesOf(tree->snapshot());
        int call = 0;
        beforeEveryCall(*tree->memory(), [&] {
            if (++call == killAt) throw Killed{};
        });
        EXPECT_THROW(detach(*tree, "B"), Killed);
        beforeEveryCall(*tree->memory(), [] {});
        // Without an atomic exchange the shared name is moved aside for a moment before the copy
        // takes it: a kill then leaves the name's bytes under its copy name, which the next detach
        // puts back. Nothing else may be missing.
        auto after = filesOf(tree->snapshot());
        for (const auto& [path, contents] : original) {
            if (after.contains(path)) continue;
            const auto cut = path.rfind('\\') + 1;
            for (const auto& [name, bytes] : std::map<std::string, std::string>(after)) {
                if (name.substr(0, cut) == path.substr(0, cut) && copyTargetOf(name.substr(cut)) == path.substr(cut)) {
                    after[path] = bytes;
                }
            }
        }
        expectNothingLost(original, after, /*allowTemporaryNames=*/true);

        const DetachResult finished = detach(*tree, "B");
        EXPECT_EQ(finished.counts.failureCount, 0u);
        EXPECT_EQ(tree->snapshot(), kDetachedB);
    }
}

struct SpaceCase {
    const char* name;
    std::function<void(MemoryFileSystem&, Tree&)> arrange;
    SyncOutcome outcome;
    std::uint64_t failures;
    std::string message;  // "" where the work went on
};

class DetachOnAFullDisk : public ::testing::TestWithParam<SpaceCase> {};
void PrintTo(const SpaceCase& c, std::ostream* out) { *out << c.name; }

TEST_P(DetachOnAFullDisk, RefusesOrFailsPerFileLeavingEveryFileShared) {
    auto tree = Tree::make(Backend::Memory);
    tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\big.bsp", "0123456789"},
                                    {"B\\cstrike\\maps\\big.bsp", "@A\\cstrike\\maps\\big.bsp"}});
    const auto before = tree->snapshot();
    GetParam().arrange(*tree->memory(), *tree);
    const DetachResult result = detach(*tree, "B");
    EXPECT_EQ(result.outcome, GetParam().outcome);
    EXPECT_EQ(result.counts.failureCount, GetParam().failures);
    EXPECT_EQ(result.message, GetParam().message.empty() ? std::string(kDoneMessage) : GetParam().message);
    EXPECT_EQ(tree->snapshot(), before);  // still shared, and no copy name left behind
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetachOnAFullDisk,
    ::testing::Values(
        // The copies need 10 bytes: 9 free is refused before anything changes.
        SpaceCase{"TooLittleFreeSpaceIsRefused", [](MemoryFileSystem& fs, Tree&) { fs.setFreeSpace(9); },
                  SyncOutcome::Refused, 0, notEnoughSpaceMessage(10, 9)},
        // In whole allocation units and a file record, the 10 bytes take 1 024 + 1 024 on disk: 1 500
        // free would hold the bytes, not the copy.
        SpaceCase{"CountedInAllocationUnits",
                  [](MemoryFileSystem& fs, Tree&) {
                      fs.setAllocationUnit(1024);
                      fs.setFreeSpace(1500);
                  },
                  SyncOutcome::Refused, 0, notEnoughSpaceMessage(2048, 1500)},
        SpaceCase{"FreeSpaceUnknownIsRefused",
                  [](MemoryFileSystem& fs, Tree&) { fs.failNth(FsOp::VolumeQuery, 1); }, SyncOutcome::Refused, 0,
                  "Не удалось узнать свободное место на диске: " +
                      systemErrorText(FsStatus::failure(FsStatus::Kind::Other).nativeError)},
        // Another program fills the disk meanwhile: the copy fails midway and goes.
        SpaceCase{"DiskFilledWhileCopying",
                  [](MemoryFileSystem& fs, Tree&) { fs.failWhen(FsOp::Write, [](const Path& p) { return isCopyName(p.substr(p.rfind('\\') + 1)); }); },
                  SyncOutcome::Completed, 1, ""},
        SpaceCase{"ReadFailsMidway",
                  [](MemoryFileSystem& fs, Tree& tree) { fs.failReadingAt(tree.at("B\\cstrike\\maps\\big.bsp"), 4); },
                  SyncOutcome::Completed, 1, ""}),
    [](const auto& param) { return std::string(param.param.name); });

// The report, against a count made from the tree's own snapshot: every name's size, and every
// group (one file) once.
class ReportedSpace : public ::testing::TestWithParam<Backend> {};

TEST_P(ReportedSpace, CountsEveryNameAndEveryFileOnce) {
    auto tree = Tree::make(GetParam());
    tree->add(kSharedGames);
    tree->add(std::vector<FileSpec>{{"A\\cstrike\\sound\\three.wav", "1234567"},
               {"B\\cstrike\\sound\\three.wav", "@A\\cstrike\\sound\\three.wav"},
               {"C\\cstrike\\sound\\three.wav", "@A\\cstrike\\sound\\three.wav"},
               {"C\\cstrike\\sound\\again.wav", "@A\\cstrike\\sound\\three.wav"}});
    NoProgress progress;
    LinkObserver quiet;
    const auto result = reportSpace(numbered({tree->at("A"), tree->at("B"), tree->at("C")}), tree->fs(), progress, quiet);
    ASSERT_EQ(result.outcome, SyncOutcome::Completed);

    // The other count: config.cfg lies outside the resource places and is left out.
    std::uint64_t apparent = 0, disk = 0;
    std::map<char, std::uint64_t> sharedBytes;
    std::set<std::string> groups;
    for (const std::string& row : tree->snapshot()) {
        const auto first = row.find('|');
        if (first == std::string::npos || row.starts_with("A\\cstrike\\config") ||
            row.starts_with("B\\cstrike\\config"))
            continue;
        const auto second = row.find('|', first + 1);
        const std::uint64_t size = second - first - 1;
        const std::string group = row.substr(second + 1, 1);
        apparent += size;
        if (group == "." || groups.insert(group).second) disk += size;
        if (group != ".") sharedBytes[row[0]] += size;
    }
    EXPECT_EQ(result.report.apparentBytes, apparent);
    EXPECT_EQ(result.report.diskBytes, disk);
    EXPECT_EQ(result.report.savedBytes(), apparent - disk);
    ASSERT_EQ(result.report.folders.size(), 3u);
    EXPECT_EQ(result.report.folders[0].sharedBytes, sharedBytes['A']);
    EXPECT_EQ(result.report.folders[1].sharedBytes, sharedBytes['B']);
    EXPECT_EQ(result.report.folders[2].sharedBytes, sharedBytes['C']);
    EXPECT_EQ(result.report.folders[1].ownFiles, 1u);  // mine.bsp
    EXPECT_EQ(result.report.folders[1].ownBytes, 4u);
}

INSTANTIATE_TEST_SUITE_P(Sides, ReportedSpace, ::testing::ValuesIn(kAllBackends),
                         [](const auto& param) { return std::string(backendName(param.param)); });

// A file's share of a size that its names do not divide evenly still adds up to the size.
TEST(OnceCounter, NamesOfOneFileAddUpToItsSizeWhateverTheOrder) {
    OnceCounter counter;
    for (std::uint32_t names : {2u, 3u, 7u, 1024u}) {
        for (std::uint32_t i = 0; i < names; ++i) counter.addName(1'000'003, names);
    }
    counter.addName(5, 1);
    EXPECT_EQ(counter.total(), 4 * 1'000'003u + 5);
}

}  // namespace
}  // namespace tandemir::testing
