// The content guard: with it, a same-named, same-sized file is replaced only when its bytes are the
// source's. A file with other bytes, one that changes meanwhile, or one that cannot be read through
// is left alone, on every side, and the dry run says so too.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/link/ContentCompare.h"
#include "engine/fs/PreviewFileSystem.h"
#include "engine/link/ResourceLinker.h"
#include "engine/fs/GameFolders.h"
#include "engine/run/SyncRun.h"
#include "support/TreeFixture.h"
#include "support/WrappedGames.h"

namespace tandemir::testing {
namespace {

// Bytes that differ from position to position, so a shifted or misaligned block would not match.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

std::string withOtherByte(std::string bytes, std::size_t at) {
    bytes[at] = bytes[at] == '#' ? '$' : '#';
    return bytes;
}

// Lets a test act between two steps of a run, and makes a read fail midway, the same way on disk
// as in memory: before the first open of a file for reading, and before a link under a temporary
// name (the step between the comparison and the rename).
class Meddling final : public PassThroughGameFolders {
public:
    using PassThroughGameFolders::PassThroughGameFolders;

    std::function<void(FsOp, const Path&)> before;
    std::map<Path, std::uint64_t> failReadingAt;  // on disk; the in-memory side does it itself
    int opensForReading = 0;

    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why) override {
        ++opensForReading;
        if (before) before(FsOp::Read, path);
        auto reader = inner().openForReading(path, why);
        auto failing = failReadingAt.find(path);
        if (!reader || failing == failReadingAt.end()) return reader;
        return std::make_unique<FailingReader>(std::move(reader), failing->second);
    }
    FsStatus createHardLink(const Path& newPath, const Path& existing) override {
        if (before && isTemporaryPath(newPath)) before(FsOp::Link, newPath);
        return inner().createHardLink(newPath, existing);
    }
    // Every step of the replacement through the calls above.
    std::unique_ptr<HeldFile> hold(const Path& path, FsStatus* why, HoldFor) override {
        return holdByName(*this, path, why);
    }

private:
    // Hands over the bytes before `offset`, then fails as a bad sector would.
    class FailingReader final : public FileReader {
    public:
        FailingReader(std::unique_ptr<FileReader> inner, std::uint64_t offset)
            : inner_(std::move(inner)), left_(offset) {}
        FsStatus read(std::span<char> into, std::size_t& got) override {
            got = 0;
            if (left_ == 0) return FsStatus::failure(FsStatus::Kind::Other);
            FsStatus status = inner_->read(into.first(static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), left_))), got);
            left_ -= got;
            return status;
        }
        FileTimes times() const override { return inner_->times(); }
        std::uint64_t fileIndex() const override { return inner_->fileIndex(); }

    private:
        std::unique_ptr<FileReader> inner_;
        std::uint64_t left_;
    };
};

// What happens to one game's map while the run goes on, and when: before it is first read (after
// the size check), or after the comparison (before the link under a temporary name that precedes
// the rename).
enum class When { Never, BeforeComparing, AfterComparing };
enum class Change {
    Grow,               // written into: longer now, the same file
    SaveOver,           // another file of the same size written aside and renamed over it
    FailReadingMidway,  // every read fails from its middle on, as a bad sector would
};

struct GuardCase {
    const char* name;
    std::string source;  // A's map
    std::string target;  // B's map of the same name
    bool replaced;       // B's map became a name of A's
    std::uint64_t keptOtherContent;
    char changedGame = 0;  // 'A' or 'B': whose map is changed
    When when = When::Never;
    Change change = Change::Grow;
};

const std::vector<GuardCase>& guardCases() {
    constexpr std::size_t kBlock = kContentBlockBytes;
    static const std::string small = pattern(40);
    static const std::string big = pattern(3 * kBlock + 17);
    static const std::string oneBlock = pattern(kBlock);
    static const std::vector<GuardCase> cases = {
        {"SameBytes", small, small, true, 0},
        {"SameBytesOverSeveralBlocks", big, big, true, 0},
        {"EmptyFiles", "", "", true, 0},
        {"OtherFirstByte", small, withOtherByte(small, 0), false, 1},
        {"OtherByteInTheMiddle", big, withOtherByte(big, big.size() / 2), false, 1},
        {"OtherLastByte", big, withOtherByte(big, big.size() - 1), false, 1},
        {"OtherLastByteOfAFullBlock", oneBlock, withOtherByte(oneBlock, kBlock - 1), false, 1},
        {"OtherFirstByteOfTheSecondBlock", big, withOtherByte(big, kBlock), false, 1},
        // Grown by the time it is read: it holds other bytes now.
        {"TargetGrowsBeforeComparing", big, big, false, 1, 'B', When::BeforeComparing, Change::Grow},
        // Compared equal, then changed: the checks before the rename leave it alone, uncounted.
        {"TargetGrowsAfterComparing", big, big, false, 0, 'B', When::AfterComparing, Change::Grow},
        {"TargetSavedOverAfterComparing", big, big, false, 0, 'B', When::AfterComparing, Change::SaveOver},
        {"SourceSavedOverAfterComparing", big, big, false, 0, 'A', When::AfterComparing, Change::SaveOver},
        {"TargetCannotBeReadThrough", big, big, false, 0, 'B', When::Never, Change::FailReadingMidway},
        {"SourceCannotBeReadThrough", big, big, false, 0, 'A', When::Never, Change::FailReadingMidway},
    };
    return cases;
}

struct GuardParam {
    Backend backend;
    std::size_t index;
};
void PrintTo(const GuardParam& p, std::ostream* out) {
    *out << backendName(p.backend) << " " << guardCases()[p.index].name;
}

// A into B, as one pass of a run makes it: A's map is the source, B's the target.
RunCounts run(GameFolders& fs, Tree& tree, bool verifyContent) {
    StatsObserver stats;
    LinkResources(fs, tree.at("A"), {tree.at("B")}, {.verifyContent = verifyContent}, stats, {});
    return stats.counts();
}

class Guard : public ::testing::TestWithParam<GuardParam> {};

TEST_P(Guard, ReplacesOnlyTheSameBytes) {
    const GuardCase& c = guardCases()[GetParam().index];
    auto tree = Tree::make(GetParam().backend);
    const std::string map = "cstrike\\maps\\de_x.bsp";
    tree->add(std::vector<FileSpec>{{"A\\" + map, c.source}, {"B\\" + map, c.target}});
    const auto games = tree->look();
    Meddling fs(*games);
    const bool failsMidway = c.changedGame && c.change == Change::FailReadingMidway;
    const bool changes = c.changedGame && !failsMidway;
    const std::string changed = c.changedGame ? std::string(1, c.changedGame) + "\\" + map : "";
    const std::string before = c.changedGame == 'A' ? c.source : c.target;
    const std::string after = c.change == Change::SaveOver ? withOtherByte(before, 0) : before + "and more";

    // The dry run, where nothing is meddled with, predicts the run.
    RunCounts predicted;
    if (!c.changedGame) {
        PreviewFileSystem preview(fs);
        predicted = run(preview, *tree, true);
        EXPECT_TRUE(tree->read("B\\" + map) == c.target);
    }

    bool meddled = false;
    fs.before = [&](FsOp op, const Path& path) {
        const bool now = (c.when == When::BeforeComparing && op == FsOp::Read && path == tree->at(changed)) ||
                         (c.when == When::AfterComparing && op == FsOp::Link);
        if (meddled || !now) return;
        meddled = true;
        if (c.change == Change::SaveOver) {
            tree->add({changed + ".new", after});
            tree->rename(changed + ".new", changed);
        } else {
            tree->rewrite(changed, after);
        }
    };
    const std::uint64_t midway = c.source.size() / 2;
    if (failsMidway && tree->memory()) tree->memory()->failReadingAt(tree->at(changed), midway);
    else if (failsMidway) fs.failReadingAt[tree->at(changed)] = midway;

    const RunCounts counts = run(fs, *tree, true);
    EXPECT_EQ(changes, meddled);
    EXPECT_EQ(counts[RunAction::Replace], c.replaced ? 1u : 0u);
    EXPECT_EQ(counts[RunAction::KeepOtherContent], c.keptOtherContent);
    // Compared without printing: the files run to hundreds of kilobytes.
    EXPECT_TRUE(tree->read("A\\" + map) == (changes && c.changedGame == 'A' ? after : c.source));
    EXPECT_TRUE(tree->read("B\\" + map) ==
                (c.replaced ? c.source : changes && c.changedGame == 'B' ? after : c.target))
        << "B's map holds " << tree->read("B\\" + map).size() << " bytes";
    const auto a = games->identify(tree->at("A\\" + map));
    const auto b = games->identify(tree->at("B\\" + map));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->sameFileAs(*b), c.replaced);
    if (failsMidway) {
        ASSERT_EQ(counts.failureCount, 1u);
        EXPECT_EQ(counts.failures[0].op, FsOp::Read);
        EXPECT_EQ(counts.failures[0].path, tree->at(changed));
        EXPECT_EQ(counts.failures[0].nativeError, FsStatus::failure(FsStatus::Kind::Other).nativeError);
    } else {
        EXPECT_EQ(counts.failureCount, 0u);
    }
    for (const auto& [path, contents] : filesOf(tree->snapshot())) EXPECT_FALSE(isTemporaryPath(path)) << path;
    if (!c.changedGame) {
        EXPECT_EQ(predicted.actions, counts.actions);
    }

    // Folders in step are recognised without reading a byte.
    if (c.replaced) {
        fs.opensForReading = 0;
        const RunCounts again = run(fs, *tree, true);
        EXPECT_EQ(fs.opensForReading, 0);
        EXPECT_EQ(again[RunAction::Replace] + again[RunAction::Link], 0u);
    }
}

std::vector<GuardParam> guardParams() {
    std::vector<GuardParam> params;
    for (Backend backend : kAllBackends) {
        for (std::size_t i = 0; i < guardCases().size(); ++i) params.push_back({backend, i});
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Cases, Guard, ::testing::ValuesIn(guardParams()),
                         [](const ::testing::TestParamInfo<GuardParam>& param) {
                             return std::string(backendName(param.param.backend)) + "_" +
                                    guardCases()[param.param.index].name;
                         });

// Off, as in the window, a same-sized file is replaced unread: the rule as it always was.
TEST(GuardOff, SameSizeIsEnoughAndNothingIsRead) {
    auto tree = Tree::make(Backend::Memory);
    tree->add(std::vector<FileSpec>{{"A\\cstrike\\maps\\de_x.bsp", "mine"}, {"B\\cstrike\\maps\\de_x.bsp", "MINE"}});
    const RunCounts counts = run(*tree->look(), *tree, false);
    EXPECT_EQ(counts[RunAction::Replace], 1u);
    EXPECT_EQ(tree->memory()->callCount(FsOp::Read), 0);
    EXPECT_EQ(tree->read("B\\cstrike\\maps\\de_x.bsp"), "mine");
}

// Counts the files a run opens for reading, whichever game folders it opens.
class CountingReads final : public PassThroughGameFolders {
public:
    CountingReads(std::unique_ptr<GameFolders> inner, int& opens) : PassThroughGameFolders(std::move(inner)), opens_(opens) {}
    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why) override {
        ++opens_;
        return PassThroughGameFolders::openForReading(path, why);
    }

private:
    int& opens_;
};

// A first sync of three games reads each pair of copies once: pass 2 meets game 2's copy against the
// file game 1 took from game 3, which pass 1 compared already. A differing pair is told once, and the
// dry run reads what the run reads. A re-sync reads nothing.
TEST(GuardInARun, EachPairIsReadOnceAndToldOnce) {
    struct Row {
        const char* what;
        std::string g1, g2, g3;
        int opens;  // two per pair compared
        std::uint64_t replaced, kept;
    };
    const std::string map = pattern(3 * kContentBlockBytes + 5);
    const std::string other = withOtherByte(map, map.size() - 1);
    const Row rows[] = {
        {"three like copies: (1, 2) and (3, 2) compared, (2, 3) remembered", map, map, map, 4, 2, 0},
        {"game 2's differs: (1, 2) kept, (3, 1) replaced, (2, 3) read as a new pair", map, other, map, 6, 1, 1},
        {"game 1's differs: (1, 2) kept, (1, 3) kept, (2, 3) never met", other, map, map, 4, 0, 2},
    };
    for (const Backend backend : kAllBackends) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(backendName(backend)) + ": " + row.what);
            auto tree = Tree::make(backend);
            const std::string name = "cstrike\\sound\\weapons\\awp-1.wav";
            tree->add(std::vector<FileSpec>{{"g1\\" + name, row.g1}, {"g2\\" + name, row.g2}, {"g3\\" + name, row.g3}});
            int opens = 0;
            WrappedGames fs = wrapEach<CountingReads>(tree->fs(), opens);
            SlotSnapshot slots;
            for (int i = 0; i < 3; ++i) slots[static_cast<std::size_t>(i)] = {true, tree->at("g" + std::to_string(i + 1))};
            NoProgress progress;
            NoMessages messages;
            LinkObserver quiet;
            const SyncOptions options{.verifyContent = true};
            SyncOptions dryRun = options;
            dryRun.dryRun = true;
            const SyncResult preview = SyncWorker(slots, dryRun, fs, progress, messages, quiet);
            EXPECT_EQ(opens, row.opens) << "the dry run";
            opens = 0;
            const SyncResult result = SyncWorker(slots, options, fs, progress, messages, quiet);
            EXPECT_EQ(opens, row.opens);
            EXPECT_EQ(result.counts[RunAction::KeepOtherContent], row.kept);
            EXPECT_EQ(preview.counts.actions, result.counts.actions);
            EXPECT_TRUE(tree->read("g1\\" + name) == row.g1) << "game 1's own bytes stay";
            opens = 0;
            SyncWorker(slots, options, fs, progress, messages, quiet);
            if (row.kept == 0) EXPECT_EQ(opens, 0) << "a re-sync of linked games";
        }
    }
}

// Blocks of a fixed size, lined up however few bytes each read hands over, and no further than
// the first block that differs.
TEST(CompareContents, ReadsInBlocksAndStopsAtTheFirstDifference) {
    const std::string big = pattern(16 * kContentBlockBytes);
    struct Row {
        const char* what;
        std::string a, b;
        std::size_t chunk;  // most bytes one read hands over; 0: all asked
        ContentComparison::Verdict verdict;
        std::uint64_t mostBytesRead;
        Extent extent = Extent::Whole;
    };
    using Verdict = ContentComparison::Verdict;
    const Row rows[] = {
        {"same", big, big, 0, Verdict::Same, 2 * big.size()},
        {"same, in short reads", big, big, 1000, Verdict::Same, 2 * big.size()},
        {"other first byte", big, withOtherByte(big, 0), 0, Verdict::Different, 2 * kContentBlockBytes},
        {"other first byte, in short reads", big, withOtherByte(big, 0), 999, Verdict::Different, 2 * kContentBlockBytes},
        {"other last byte, in short reads", big, withOtherByte(big, big.size() - 1), 4097, Verdict::Different,
         2 * big.size()},
        {"one is longer", big, big + "x", 0, Verdict::Different, 2 * big.size() + 1},
        {"both empty", "", "", 0, Verdict::Same, 0},
        // A copy cut short holds the beginning of the file it was made of, and nothing else.
        {"the beginning of the other", big.substr(0, 5000), big, 999, Verdict::Same, 5000 + kContentBlockBytes,
         Extent::Prefix},
        {"all of the other", big, big, 0, Verdict::Same, 2 * big.size(), Extent::Prefix},
        {"longer than the other", big + "x", big, 0, Verdict::Different, 2 * big.size() + 1, Extent::Prefix},
        {"another beginning", withOtherByte(big.substr(0, 5000), 4999), big, 0, Verdict::Different,
         5000 + kContentBlockBytes, Extent::Prefix},
    };
    const Path root = "M:";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        MemoryFileSystem fs;
        fs.addFile("M:\\a", row.a);
        fs.addFile("M:\\b", row.b);
        fs.setReadChunk(row.chunk);
        const ContentComparison compared =
            compareContents(*fs.openGameFolders(std::span(&root, 1)), "M:\\a", "M:\\b", row.extent);
        EXPECT_EQ(compared.verdict, row.verdict);
        EXPECT_LE(fs.bytesRead(), row.mostBytesRead);
    }
    MemoryFileSystem fs;
    fs.addFile("M:\\a", "x");
    const ContentComparison missing = compareContents(*fs.openGameFolders(std::span(&root, 1)), "M:\\a", "M:\\gone");
    EXPECT_EQ(missing.verdict, ContentComparison::Verdict::Failed);
    EXPECT_EQ(missing.failedPath, "M:\\gone");
    EXPECT_EQ(missing.why.kind, FsStatus::Kind::NotFound);
}

}  // namespace
}  // namespace tandemir::testing
