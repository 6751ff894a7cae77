// Game folders as players really have them: links inside them, names that are paths, files that
// look like the run's temporary names, listings that lie, names as long as the volume allows, and
// another program changing a file between two steps of a run. Whatever they hold, a run follows
// no link, leaves every name it must not touch as it was, and loses no file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/fs/ReadAheadListing.h"
#include "engine/link/ResourceLinker.h"
#include "engine/link/TargetRule.h"
#include "engine/run/SyncRun.h"
#include "support/MemoryFileSystem.h"
#include "support/TreeFixture.h"

namespace tandemir::testing {
namespace {

// A whole run over two game folders, as the window starts it.
SyncResult runOf(FileSystem& fs, const Path& first, const Path& second, bool dryRun = false) {
    SlotSnapshot slots;
    slots[0] = {true, first};
    slots[1] = {true, second};
    NoProgress progress;
    NoMessages messages;
    LinkObserver quiet;
    return SyncWorker(slots, {.dryRun = dryRun}, fs, progress, messages, quiet);
}

using ::testing::Contains;
using ::testing::Not;

RunCounts runGames(Tree& tree, const std::vector<std::string>& games, bool deleteZtmp = false) {
    SlotSnapshot slots;
    for (std::size_t i = 0; i < games.size(); ++i) slots[i] = {true, tree.at(games[i])};
    NoProgress progress;
    NoMessages messages;
    LinkObserver quiet;
    const SyncResult result = SyncWorker(slots, SyncOptions{deleteZtmp}, tree.fs(), progress, messages, quiet);
    EXPECT_EQ(result.outcome, SyncOutcome::Completed) << result.message;
    return result.counts;
}

struct SafetyCase {
    const char* name;
    std::vector<FileSpec> before;
    std::vector<std::string> games;      // slot order
    std::vector<std::string> kept;       // snapshot rows that must be there after the run
    std::vector<std::string> absent;     // paths (a row's part before "|") that must not exist
    std::uint64_t linksSkipped = 0;
    std::uint64_t namesSkipped = 0;
    bool needsLinks = false;             // the side must be able to make symbolic links
    bool needsOddNames = false;          // and names holding a backslash ("^" below)
    bool longNames = false;              // names longer than 237 characters
    bool unseenOnWine = false;           // Wine shows no sign of it until something is made at its name
    std::uint64_t leftoversKept = 0;     // files in the reserved form that nothing proves ours
};

// B's map is a link into B, and A has its own real copy of that size: A's file must stay a real
// file with its own data, and B's link a link. The same for a link whose text is absolute.
const std::vector<SafetyCase>& safetyCases() {
    static const std::vector<SafetyCase> cases = {
        {"FileLinkIsNeitherSourceNorTarget",
         {{"A\\cstrike\\maps\\de_x.bsp", "aaaa"}, {"B\\cstrike\\maps\\real\\x.bsp", "bbbb"},
          {"B\\cstrike\\maps\\de_x.bsp", ">real\\x.bsp"}, {"B\\cstrike\\maps\\abs.bsp", ">>B\\cstrike\\maps\\real\\x.bsp"}},
         {"A", "B"},
         {"A\\cstrike\\maps\\de_x.bsp|aaaa|.", "B\\cstrike\\maps\\de_x.bsp|link", "B\\cstrike\\maps\\abs.bsp|link",
          "A\\cstrike\\maps\\real\\x.bsp|bbbb|A"},
         {"A\\cstrike\\maps\\abs.bsp"},
         // de_x.bsp and abs.bsp as sources in pass 1, de_x.bsp as a target in pass 2
         3, 0, true},
        {"FolderLinkOutsideTheGamesIsNotWalked",
         {{"outside\\secret.txt", "keep"}, {"A\\cstrike\\maps\\out", ">>outside"}, {"B\\cstrike\\maps\\", ""}},
         {"A", "B"},
         {"A\\cstrike\\maps\\out|link", "outside\\secret.txt|keep|."},
         {"B\\cstrike\\maps\\out", "B\\cstrike\\maps\\out\\", "B\\cstrike\\maps\\out\\secret.txt"},
         1, 0, true},
        {"LoopsDoNotGrow",
         {{"A\\cstrike\\maps\\a.bsp", "a"}, {"A\\cstrike\\maps\\loop", ">."}, {"A\\cstrike\\maps\\up", ">.."},
          {"B\\cstrike\\", ""}},
         {"A", "B"},
         {"B\\cstrike\\maps\\a.bsp|a|A", "A\\cstrike\\maps\\loop|link", "A\\cstrike\\maps\\up|link"},
         {"B\\cstrike\\maps\\loop\\", "B\\cstrike\\maps\\up\\", "B\\cstrike\\maps\\loop"},
         2, 0, true},
        {"CategoryFolderThatIsALinkIsNeitherWalkedNorWrittenInto",
         {{"elsewhere\\sound\\s.wav", "ss"}, {"A\\cstrike\\sound", ">>elsewhere\\sound"},
          {"A\\cstrike\\models\\m.mdl", "mm"}, {"elsewhere\\models\\", ""}, {"B\\cstrike\\models", ">>elsewhere\\models"}},
         {"A", "B"},
         {"elsewhere\\sound\\s.wav|ss|.", "elsewhere\\models\\"},
         {"B\\cstrike\\sound\\", "B\\cstrike\\sound\\s.wav", "elsewhere\\models\\m.mdl"},
         // B's models as a source in pass 1; as a target, and A's sound, in pass 2
         3, 0, true},
        {"TargetSubfolderThatIsALinkGetsNothing",
         {{"A\\cstrike\\sprites\\hud\\a.spr", "aa"}, {"elsewhere\\", ""}, {"B\\cstrike\\sprites\\hud", ">>elsewhere"}},
         {"A", "B"},
         {"B\\cstrike\\sprites\\hud|link", "elsewhere\\"},
         {"elsewhere\\a.spr"},
         2, 0, true},
        {"DanglingLinkIsLeftAlone",
         {{"A\\cstrike\\maps\\gone.bsp", ">nowhere.bsp"}, {"B\\cstrike\\maps\\gone.bsp", "bb"}},
         {"A", "B"},
         {"B\\cstrike\\maps\\gone.bsp|bb|."},
         {},
         // as a target in pass 1, as a source in pass 2 (Wine lists no dangling link at all)
         2, 0, true, false, false, true},
        {"NameThatIsAPathIsSkipped",
         {{"A\\cstrike\\maps\\..^config.cfg", "AAAA"}, {"A\\cstrike\\maps\\..^..\\hl.exe", "AAAAA"},
          {"B\\cstrike\\config.cfg", "BBBB"}, {"B\\hl.exe", "BBBBB"}, {"B\\cstrike\\maps\\", ""}},
         {"A", "B"},
         {"B\\cstrike\\config.cfg|BBBB|.", "B\\hl.exe|BBBBB|."},
         {"B\\cstrike\\maps\\..^config.cfg", "B\\cstrike\\maps\\..^..\\"},
         0, 2, false, true},
        {"UserFilesInTheReservedFormAreLeftAlone",
         {{"A\\cstrike\\maps\\~tandemir-0123456789abcdef~", "mine", true},
          {"A\\cstrike\\maps\\~tandemir-tmp~old.bsp", "old"}, {"B\\cstrike\\maps\\", ""}},
         {"A", "B"},
         {"A\\cstrike\\maps\\~tandemir-0123456789abcdef~|mine|.|ro", "A\\cstrike\\maps\\~tandemir-tmp~old.bsp|old|."},
         {"B\\cstrike\\maps\\~tandemir-0123456789abcdef~", "B\\cstrike\\maps\\~tandemir-tmp~old.bsp"},
         0, 0, false, false, false, false, 2},
        {"ExtraNamesInTheReservedFormAreStrays",
         {{"A\\cstrike\\maps\\x.bsp", "x"}, {"A\\cstrike\\maps\\~tandemir-0123456789abcdef~", "@A\\cstrike\\maps\\x.bsp"},
          {"B\\cstrike\\maps\\y.bsp", "y"}, {"B\\cstrike\\maps\\~tandemir-tmp~y.bsp", "@B\\cstrike\\maps\\y.bsp"}},
         {"A", "B"},
         {"A\\cstrike\\maps\\x.bsp|x|A", "B\\cstrike\\maps\\y.bsp|y|B"},
         {"A\\cstrike\\maps\\~tandemir-0123456789abcdef~", "B\\cstrike\\maps\\~tandemir-tmp~y.bsp"}},
        {"NamesAsLongAsTheVolumeAllowsAreReplaced",
         {{"A\\cstrike\\maps\\" + std::string(250, 'n') + ".bsp", "new!"},
          {"B\\cstrike\\maps\\" + std::string(250, 'n') + ".bsp", "old!"}},
         {"A", "B"},
         {"A\\cstrike\\maps\\" + std::string(250, 'n') + ".bsp|old!|A",
          "B\\cstrike\\maps\\" + std::string(250, 'n') + ".bsp|old!|A"},
         {}, 0, 0, false, false, true},
    };
    return cases;
}

struct SafetyParam {
    Backend backend;
    std::size_t index;
};
void PrintTo(const SafetyParam& p, std::ostream* out) {
    *out << backendName(p.backend) << " " << safetyCases()[p.index].name;
}

class Safety : public ::testing::TestWithParam<SafetyParam> {};

std::string pathOf(const std::string& row) { return row.substr(0, row.find('|')); }

TEST_P(Safety, OnlyPlainFilesAndFoldersTakePart) {
    const SafetyCase& c = safetyCases()[GetParam().index];
    auto tree = Tree::make(GetParam().backend);
    if (c.needsLinks && !tree->canMakeLinks()) GTEST_SKIP() << "this side cannot make symbolic links here";
    if (c.needsOddNames && !tree->canMakeOddNames()) GTEST_SKIP() << "this side cannot make such names here";
    if (c.longNames && GetParam().backend == Backend::Real && onNtfs3g())
        GTEST_SKIP() << "ntfs-3g leaves a replaced file with such a name behind under a cut name";
    if (tree->memory()) tree->memory()->setMaxNameLength(255);
    tree->add(c.before);
    const auto original = filesOf(tree->snapshot());

    const RunCounts counts = runGames(*tree, c.games);
    const auto after = tree->snapshot();
    std::vector<std::string> paths;
    for (const auto& row : after) paths.push_back(pathOf(row));
    for (const auto& row : c.kept) EXPECT_THAT(after, Contains(row));
    for (const auto& path : c.absent) EXPECT_THAT(paths, Not(Contains(path)));
    // A user's file in the reserved form stays; no temporary name of this run does.
    expectNothingLost(original, filesOf(after), /*allowTemporaryNames=*/true);
    for (const auto& [path, contents] : filesOf(after)) {
        EXPECT_TRUE(!isTemporaryPath(path) || original.count(path)) << "left behind: " << path;
    }
    EXPECT_EQ(counts.failureCount, 0u);
#ifndef _WIN32
    // Wine shows a link to a file as the file in its listings, so there the count may differ;
    // what happened to the names is checked above on every side.
    EXPECT_EQ(counts[RunAction::SkipLink], c.linksSkipped);
#endif
    EXPECT_EQ(counts[RunAction::SkipName], c.namesSkipped);
    EXPECT_EQ(counts[RunAction::KeepLeftover], c.leftoversKept);

    // The dry run says the same and changes nothing; a second run finds nothing to do.
    const auto inStep = tree->snapshot();
    SlotSnapshot slots;
    for (std::size_t i = 0; i < c.games.size(); ++i) slots[i] = {true, tree->at(c.games[i])};
    NoProgress progress;
    NoMessages messages;
    LinkObserver quiet;
    const RunCounts predicted = SyncWorker(slots, {.dryRun = true}, tree->fs(), progress, messages, quiet).counts;
    EXPECT_EQ(tree->snapshot(), inStep);
    const RunCounts again = runGames(*tree, c.games);
    EXPECT_EQ(again[RunAction::Link] + again[RunAction::Replace] + again[RunAction::CreateFolder], 0u);
#ifdef _WIN32
    // Wine answers "not found" for a link that leads nowhere, until a link made at its name fails.
    if (c.unseenOnWine) return;
#endif
    EXPECT_EQ(predicted.actions, again.actions);
}

std::vector<SafetyParam> safetyParams() {
    std::vector<SafetyParam> params;
    for (Backend backend : kAllBackends) {
        for (std::size_t i = 0; i < safetyCases().size(); ++i) params.push_back({backend, i});
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Folders, Safety, ::testing::ValuesIn(safetyParams()),
                         [](const ::testing::TestParamInfo<SafetyParam>& param) {
                             return std::string(backendName(param.param.backend)) + "_" +
                                    safetyCases()[param.param.index].name;
                         });

// Some FUSE file systems give every directory entry one dummy inode number. Taken at its word,
// every name would be "already the same file" and no copy would ever be replaced.
TEST(ListingsThatLie, ADummyIndexInEveryEntryIsNotBelieved) {
    auto tree = Tree::make(Backend::Memory);
    tree->memory()->setListingDetail(MemoryFileSystem::ListingDetail::DummyIndex);
    tree->add({{"A\\cstrike\\maps\\a.bsp", "new!"}, {"B\\cstrike\\maps\\a.bsp", "old!"}, {"B\\cstrike\\maps\\b.bsp", "b"}});
    const RunCounts counts = runGames(*tree, {"A", "B"});
    EXPECT_EQ(counts[RunAction::Replace], 1u);
    EXPECT_EQ(counts[RunAction::Link], 1u);
    EXPECT_EQ(tree->read("A\\cstrike\\maps\\a.bsp"), "old!");
}

// Listings of one file system share what was learnt of its indexes: one query for the first
// listing, none after where the indexes proved true, every entry asked where they did not.
TEST(ListingsThatLie, WhatOneQueryShowedHoldsForTheWholeFileSystem) {
    // A folder's entries as listed (index 0 stands for a file gone before it is asked about), and
    // their true indexes.
    class Listed final : public ReadAheadListing {
    public:
        Listed(IndexTrust& trust, std::vector<std::uint64_t> listed, std::vector<std::uint64_t> truth, int& asked)
            : ReadAheadListing(trust), listed_(std::move(listed)), truth_(std::move(truth)), asked_(asked) {}

    private:
        bool fetch(DirEntry& entry) override {
            if (next_ == listed_.size()) return false;
            entry = {};
            entry.name = std::to_string(next_);
            entry.listedIndex = listed_[next_++];
            return true;
        }
        std::optional<FileIdentity> askEntry(const std::string& name) override {
            ++asked_;
            const std::uint64_t index = truth_[std::stoul(name)];
            if (index == 0) return std::nullopt;
            FileIdentity id;
            id.index = index;
            return id;
        }
        std::vector<std::uint64_t> listed_, truth_;
        std::size_t next_ = 0;
        int& asked_;
    };
    struct Case {
        const char* name;
        std::vector<std::uint64_t> listed, truth;
        int askedFirst, askedSecond;  // queries by the first and by a second listing of the same entries
        IndexTrust learnt;
    };
    const Case cases[] = {
        {"true indexes", {11, 12, 13}, {11, 12, 13}, 1, 0, IndexTrust::Trusted},
        {"one dummy number for all", {7, 7, 7}, {11, 12, 13}, 3, 3, IndexTrust::Distrusted},
        {"the first entry gone before it is asked", {11, 12, 13}, {0, 12, 13}, 2, 0, IndexTrust::Trusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexTrust trust = IndexTrust::Unchecked;
        std::vector<int> asked;
        for (int round = 0; round < 2; ++round) {
            int count = 0;
            Listed listing(trust, c.listed, c.truth, count);
            ASSERT_TRUE(listing.prime("*.*"));
            std::vector<std::uint64_t> indexes;
            DirEntry entry;
            while (listing.next(entry)) indexes.push_back(entry.identity ? entry.identity->index : entry.listedIndex);
            // The walk is given the true index of every file still there (0: none to go by).
            if (round == 0) {
                EXPECT_EQ(indexes, c.truth);
            }
            asked.push_back(count);
        }
        EXPECT_EQ(asked, (std::vector<int>{c.askedFirst, c.askedSecond}));
        EXPECT_EQ(trust, c.learnt);
    }
}

// Another program (a second run, the game itself) may change a target between the decision and
// the rename. Only the same-sized separate file that was seen is ever replaced.
TEST(ChangedMeanwhile, ATargetThatGrewBeforeTheRenameIsLeftAlone) {
    auto tree = Tree::make(Backend::Memory);
    tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\a.bsp", "new!"}, {"B\\cstrike\\maps\\a.bsp", "old!"}});
    const Path target = tree->at("B\\cstrike\\maps\\a.bsp");
    MemoryFileSystem& fs = *tree->memory();
    fs.beforeEach(FsOp::Link, [&](const Path& path) {
        if (isTemporaryPath(path)) {
            fs.beforeEach(FsOp::Link, nullptr);
            fs.removeFile(target);
            fs.addFile(target, "the user's newer map");
        }
    });
    StatsObserver stats;
    LinkResources(tree->fs(), tree->at("A"), {tree->at("B")}, {}, stats, {});
    EXPECT_EQ(tree->read("B\\cstrike\\maps\\a.bsp"), "the user's newer map");
    EXPECT_EQ(stats.counts()[RunAction::Replace], 0u);
    for (const auto& [path, contents] : filesOf(tree->snapshot())) EXPECT_FALSE(isTemporaryPath(path)) << path;
}

// When another run has made the target a name of the source meanwhile, renaming the temporary
// name over it changes nothing on POSIX: the temporary name must go all the same, and the
// replacement is not counted as this run's.
TEST(ChangedMeanwhile, ARenameBetweenTwoNamesOfOneFileLeavesNoTemporaryName) {
    auto tree = Tree::make(Backend::Memory);
    tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\a.bsp", "new!"}, {"B\\cstrike\\maps\\a.bsp", "old!"}});
    const Path target = tree->at("B\\cstrike\\maps\\a.bsp");
    MemoryFileSystem& fs = *tree->memory();
    fs.beforeEach(FsOp::Rename, [&](const Path&) {
        fs.beforeEach(FsOp::Rename, nullptr);
        fs.removeFile(target);
        fs.createHardLink(target, tree->at("A\\cstrike\\maps\\a.bsp"));
    });
    StatsObserver stats;
    LinkResources(tree->fs(), tree->at("A"), {tree->at("B")}, {}, stats, {});
    EXPECT_EQ(tree->snapshot(), (std::vector<std::string>{
                                    "A\\", "A\\cstrike\\", "A\\cstrike\\maps\\", "A\\cstrike\\maps\\a.bsp|new!|A",
                                    "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\a.bsp|new!|A"}));
    EXPECT_EQ(stats.counts()[RunAction::Replace], 0u);
    EXPECT_EQ(stats.counts().failureCount, 0u);
}

// Hard links cannot cross devices or mounts, and some file systems have none. The first link of a
// run tells; the run stops there instead of failing every file.
TEST(CannotLink, TheFirstFailedLinkStopsTheRun) {
    for (FsStatus::Kind kind : {FsStatus::Kind::NotSameDevice, FsStatus::Kind::NotSupported}) {
        SCOPED_TRACE(static_cast<int>(kind));
        auto tree = Tree::make(Backend::Memory);
        tree->add({{"A\\cstrike\\maps\\a.bsp", "a"}, {"A\\cstrike\\maps\\b.bsp", "b"}, {"A\\cstrike\\sound\\c.wav", "c"},
                   {"B\\cstrike\\maps\\", ""}});
        tree->memory()->failWhen(FsOp::Link, [](const Path&) { return true; }, kind);
        StatsObserver stats;
        const auto linkerGames = tree->look();
        ResourceLinker linker(*linkerGames, {}, stats);
        int steps = 0;
        linker.link(tree->at("A"), {tree->at("B")}, [&] { ++steps; });
        ASSERT_TRUE(linker.stopped());
        EXPECT_EQ(linker.stopped()->source, tree->at("A"));
        EXPECT_EQ(linker.stopped()->target, tree->at("B"));
        EXPECT_EQ(linker.stopped()->why.kind, kind);
        EXPECT_EQ(tree->memory()->callCount(FsOp::Link), 1);
        EXPECT_EQ(stats.counts()[RunAction::CreateFolder], 0u);  // sound was not reached
        linker.link(tree->at("B"), {tree->at("A")}, [&] { ++steps; });
        EXPECT_EQ(tree->memory()->callCount(FsOp::Link), 1);
    }
}

// The run says why it stopped, naming the two folders by their slots, and the dry run says the
// same; a file system known to have no hard links is refused before anything changes.
TEST(CannotLink, TheRunTellsWhyItStoppedOrWouldNotStart) {
    enum class Setup { OtherMount, Fat, FirstLinkFails };
    struct Case {
        const char* what;
        Setup setup;
        std::string message;
        int linkCalls;
        bool foreseen;  // the dry run sees it too
    };
    const Case cases[] = {
        {"another mount of the volume", Setup::OtherMount, kDifferentVolumesMessage, 0, true},
        {"a FAT volume", Setup::Fat, noHardLinksMessage(1), 0, true},
        // Only the first link can tell (a FUSE file system without hard links, say).
        {"the first link fails across devices", Setup::FirstLinkFails,
         cannotLinkMessage(1, 2, FsStatus::failure(FsStatus::Kind::NotSameDevice).nativeError), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool dryRun : {false, true}) {
            if (dryRun && !c.foreseen) continue;
            SCOPED_TRACE(dryRun ? "dry run" : "run");
            auto tree = Tree::make(Backend::Memory);
            tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\a.bsp", "a"}, {"B\\cstrike\\maps\\b.bsp", "b"}});
            MemoryFileSystem& memory = *tree->memory();
            switch (c.setup) {
                case Setup::OtherMount: memory.setVolume(tree->at("B"), 7); break;
                case Setup::Fat: memory.setFileSystemName("M:", "FAT32"); break;
                case Setup::FirstLinkFails:
                    memory.failWhen(FsOp::Link, [](const Path&) { return true; }, FsStatus::Kind::NotSameDevice);
                    break;
            }
            const auto before = tree->snapshot();
            FileSystem& fs = tree->fs();
            SlotSnapshot slots;
            slots[0] = {true, tree->at("A")};
            slots[1] = {true, tree->at("B")};
            NoProgress progress;
            NoMessages messages;
            LinkObserver quiet;
            const SyncResult result = SyncWorker(slots, {.dryRun = dryRun}, fs, progress, messages, quiet);
            EXPECT_EQ(result.outcome, SyncOutcome::Refused);
            EXPECT_EQ(result.message, c.message);
            EXPECT_EQ(memory.callCount(FsOp::Link), dryRun ? 0 : c.linkCalls);
            EXPECT_EQ(tree->snapshot(), before);
        }
    }
}

// A refusal says nothing was changed. Where the run made a folder before its first link showed that
// the folders cannot hold links, it ends as a run with failures, and says what it did.
TEST(CannotLink, AStopAfterAChangeEndsAsARunWithFailures) {
    auto tree = Tree::make(Backend::Memory);
    tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\a.bsp", "a"}, {"B\\cstrike\\", ""}});
    tree->memory()->failWhen(FsOp::Link, [](const Path&) { return true; }, FsStatus::Kind::NotSameDevice);
    const SyncResult result = runOf(tree->fs(), tree->at("A"), tree->at("B"));
    EXPECT_EQ(result.outcome, SyncOutcome::Completed);
    EXPECT_EQ(result.message, kDoneMessage);
    EXPECT_EQ(result.counts[RunAction::CreateFolder], 1u);
    ASSERT_EQ(result.counts.failureCount, 1u);
    EXPECT_EQ(result.counts.failures.front().op, FsOp::Link);
    EXPECT_EQ(tree->memory()->callCount(FsOp::Link), 1);
}

// A link that fails for any other reason is one failure among others, and the run goes on.
TEST(CannotLink, OtherFailuresOfTheFirstLinkDoNotStopTheRun) {
    auto tree = Tree::make(Backend::Memory);
    tree->add({{"A\\cstrike\\maps\\a.bsp", "a"}, {"A\\cstrike\\maps\\b.bsp", "b"}, {"B\\cstrike\\maps\\", ""}});
    tree->memory()->failNth(FsOp::Link, 1, FsStatus::Kind::AccessDenied);
    StatsObserver stats;
    const auto linkerGames = tree->look();
    ResourceLinker linker(*linkerGames, {}, stats);
    linker.link(tree->at("A"), {tree->at("B")}, {});
    EXPECT_FALSE(linker.stopped());
    EXPECT_EQ(stats.counts()[RunAction::Link], 1u);
    EXPECT_EQ(stats.counts().failureCount, 1u);
}

// A folder made on Linux, or a case-sensitive NTFS folder, can hold two names that Windows takes
// for one ("de_x.bsp" and "DE_X.BSP"; "sub" and "SUB"). Which of the two a Windows call reaches is
// not known, so neither is used, as source or as target, and the dry run says so too.
TEST(CaseTwins, NeitherTwinIsTouchedWhereLetterCaseDoesNotCount) {
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        MemoryFileSystem memory;
        // Made while letter case counted; read back the way Windows reads names.
        const std::string a = "M:\\ROOT\\A\\CSTRIKE\\MAPS\\", b = "M:\\ROOT\\B\\CSTRIKE\\MAPS\\";
        memory.addFile(a + "de_x.bsp", "aaaa", false);
        memory.addFile(a + "DE_X.BSP", "AAAA", false);
        memory.addFile(a + "SUB\\one.wav", "1", false);
        memory.addFile(a + "sub\\two.wav", "2", false);
        memory.addFile(b + "t.bsp", "bbbb", false);
        memory.addFile(b + "T.BSP", "BBBB", false);
        memory.addFile(a + "T.BSP", "cccc", false);
        memory.setIgnoreCase(true);
        const SyncResult result = runOf(memory, "M:\\ROOT\\A", "M:\\ROOT\\B", dryRun);
        ASSERT_EQ(result.outcome, SyncOutcome::Completed) << result.message;
        EXPECT_EQ(result.counts.failureCount, 0u);
        // B's twins as a source, A's two files and two folders as a source, and A's T.BSP, whose
        // target in B is ambiguous.
        EXPECT_EQ(result.counts[RunAction::SkipName], 7u);
        EXPECT_EQ(result.counts[RunAction::Replace], 0u);
        EXPECT_EQ(result.counts[RunAction::Link], 0u);
        EXPECT_EQ(memory.contents(a + "DE_X.BSP"), "AAAA");
        EXPECT_EQ(memory.contents(b + "T.BSP"), "BBBB");
        EXPECT_EQ(memory.contents(a + "T.BSP"), "cccc");
        EXPECT_FALSE(memory.fileExists(b + "DE_X.BSP"));
        EXPECT_FALSE(memory.folderExists(b + "SUB"));
    }
}

// The one rule, on what is known: a fresh query's identity, or what a listing told (an index
// alone on POSIX, nothing but the kind where a listing tells no identity).
TEST(TargetRule, DecidesFromWhatIsKnown) {
    auto file = [](std::uint64_t volume, std::uint64_t index, std::optional<std::uint64_t> size) {
        NameFacts facts;
        facts.kind = NameFacts::Kind::File;
        facts.volume = volume;
        facts.index = index;
        facts.size = size;
        return facts;
    };
    auto kind = [](NameFacts::Kind k) {
        NameFacts facts;
        facts.kind = k;
        return facts;
    };
    const NameFacts folder = kind(NameFacts::Kind::Folder), link = kind(NameFacts::Kind::Link),
                    absent = kind(NameFacts::Kind::Absent);
    struct Row {
        const char* what;
        NameFacts source, target;
        TargetAction action;
    };
    const Row rows[] = {
        {"separate file of the same size", file(7, 1, 4), file(7, 2, 4), TargetAction::Replace},
        {"another size", file(7, 1, 4), file(7, 2, 5), TargetAction::KeepOtherSize},
        {"one file already", file(7, 1, 4), file(7, 1, 4), TargetAction::AlreadyOneFile},
        {"one index on another volume is another file", file(7, 1, 4), file(8, 1, 4), TargetAction::Replace},
        {"a listing that tells no volume: one index is one file", file(0, 1, std::nullopt), file(7, 1, 4),
         TargetAction::AlreadyOneFile},
        {"indexes alone cannot tell the sizes", file(0, 1, std::nullopt), file(0, 2, std::nullopt), TargetAction::Ask},
        {"an unknown index may be the same file", file(7, 1, 4), file(0, 0, 4), TargetAction::Ask},
        {"sizes that differ are two files, indexes or not", file(0, 0, 4), file(0, 0, 5), TargetAction::KeepOtherSize},
        {"nothing there", file(7, 1, 4), absent, TargetAction::Link},
        {"a folder where the source has a file", file(7, 1, 4), folder, TargetAction::NotAFile},
        {"a file where the source has a folder", folder, file(7, 1, 4), TargetAction::NotAFile},
        {"a folder where the source has one", folder, folder, TargetAction::AlreadyOneFile},
        {"a link as the target", file(7, 1, 4), link, TargetAction::Skip},
        {"a link as the source", link, file(7, 2, 4), TargetAction::Skip},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(decideTarget(row.source, row.target), row.action);
    }
}

TEST(Names, OnlyNamesThatAreOneNameAreSafe) {
    for (const char* name : {"a.bsp", ".hidden", "..x", "x..", "~tandemir-tmp~x", "Ы.wav"}) EXPECT_TRUE(isSafeName(name)) << name;
    for (const char* name : {"", ".", "..", "a\\b", "..\\..", "a/b", "/"}) EXPECT_FALSE(isSafeName(name)) << name;
}

// Names a folder made on Linux can hold, which Windows lists but cannot open: skipped there.
TEST(Names, OnlyNamesWindowsCanOpenAreHeldThere) {
    for (const char* name : {"a.bsp", "console.wav", "con", "CON.wav", "nul.bsp", "Aux", "com1.txt", "LPT9", "a*b.wav",
                             "a?b", "a\"b", "a<b", "a>b", "a|b", "a:b", "dot.", "space ", "tab\t"}) {
        const bool held = std::string_view(name) == "a.bsp" || std::string_view(name) == "console.wav";
        EXPECT_EQ(windowsCanHoldName(name), held) << name;
    }
    for (const char* name : {"com0.wav", "COM10", "lpt.wad", "Ж.wav", ".hidden"}) EXPECT_TRUE(windowsCanHoldName(name)) << name;
}

// On the side that stands for Windows such names are told as skipped names on every run, never as
// failures; where letter case counts (Linux) they are names like any other.
TEST(Names, NamesWindowsCannotOpenAreSkippedThere) {
    for (const Backend backend : {Backend::MemoryNoCase, Backend::Memory}) {
        SCOPED_TRACE(backendName(backend));
        const bool windowsLike = backend == Backend::MemoryNoCase;
        auto tree = Tree::make(backend);
        tree->add(std::vector<FileSpec>{{"A\\cstrike\\sound\\con.wav", "c"}, {"A\\cstrike\\sound\\a*b.wav", "s"},
                                        {"A\\cstrike\\sound\\ok.wav", "o"}, {"B\\cstrike\\", ""}});
        const SyncResult result = runOf(tree->fs(), tree->at("A"), tree->at("B"));
        EXPECT_EQ(result.counts.failureCount, 0u);
        EXPECT_EQ(result.counts[RunAction::SkipName], windowsLike ? 2u : 0u);
        EXPECT_EQ(result.counts[RunAction::Link], windowsLike ? 1u : 3u);
    }
}

TEST(Names, TemporaryNamesAreShortOfOneLengthAndNeverRepeat) {
    const std::string first = makeTempName();
    const std::string second = makeTempName();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), kTempNameLength);
    EXPECT_TRUE(isTempName(first));
    EXPECT_TRUE(isReservedName("~tandemir-tmp~de_dust2.bsp"));
    for (const char* name : {"~tandemir-0123456789ABCDEF~", "~tandemir-0123456789abcde~", "~tandemir-0123456789abcdef",
                             "~tandemir-0123456789abcdefg"}) {
        EXPECT_FALSE(isTempName(name)) << name;
    }
}

}  // namespace
}  // namespace tandemir::testing
