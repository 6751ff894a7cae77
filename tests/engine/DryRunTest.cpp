// A dry run is the real walk against a file system that records instead of acting. Its prediction
// must be exact: on many generated folder sets, the dry run changes nothing, and the real run that
// follows does exactly what the dry run said, action by action.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/fs/PreviewFileSystem.h"
#include "engine/run/SyncRun.h"
#include "support/TreeFixture.h"

namespace tandemir::testing {
namespace {

struct Record {
    std::string what;  // an action's name, "reclaimed", or "failed:" and the operation
    Path path;
    std::uint64_t value;  // size, bytes reclaimed, or the failure's code
    bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << r.what << " " << r.path << " " << r.value;
}

class Recorder final : public LinkObserver {
public:
    explicit Recorder(bool keepCodes) : keepCodes_(keepCodes) {}
    void onAction(RunAction action, const Path& path, std::uint64_t size) override {
        records.push_back({std::string(infoOf(action).name), path, size});
    }
    void onReclaimed(std::uint64_t bytes) override {
        records.push_back({"reclaimed", records.empty() ? Path() : records.back().path, bytes});
    }
    void onFailure(const RunFailure& failure) override {
        records.push_back({std::string("failed:") + fsOpName(failure.op), failure.path,
                           keepCodes_ ? static_cast<std::uint64_t>(failure.nativeError) : 0});
    }
    void onSourceOf(const Path& target, const Path& source, bool downloaded) override {
        records.push_back({"from:" + source, target, downloaded});
    }
    // Names within one folder come in the file system's own order (hash order on ext4), which no
    // preview can know for names the run has yet to make. What decides each name's fate is the
    // sequence of actions on that path, so that is what is compared.
    std::vector<Record> byPath() const {
        auto sorted = records;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Record& a, const Record& b) { return a.path < b.path; });
        return sorted;
    }
    std::vector<Record> records;

private:
    bool keepCodes_;
};

// A random set of game folders with everything that makes the rules branch: overlapping names of
// equal and unequal size, names already linked across folders, read-only files, ".ztmp" names in
// both cases, empty and too-deep folders, a folder where another folder has a file, a missing
// "gfx", a temporary name left by a killed run and a user's file in that form, symbolic links to
// files and folders, names that are paths, names that differ in letter case only, and names as
// long as a volume allows.
struct GeneratedSet {
    std::vector<FileSpec> specs;
    std::vector<std::string> games;
};

struct Abilities {
    bool links;
    bool oddNames;
    bool foldCase;  // names that differ in letter case only are one name
};

// With `downloads`, some games also hold a Steam copy's downloads (cstrike_downloads): names of
// their own, names their own cstrike or another game holds, unfinished ones; drawn apart from the
// rest, so the sets without them stay as they were.
GeneratedSet generate(unsigned number, const Abilities& can, bool downloads = false) {
    std::mt19937 rng(number);
    auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto chance = [&rng](unsigned percent) { return rng() % 100 < percent; };

    static const char* const kFolders[] = {"cstrike\\maps", "cstrike\\sound", "cstrike\\sound\\ambience",
                                           "cstrike\\models\\player\\vip", "cstrike\\sprites",
                                           "cstrike\\gfx\\env", "cstrike\\overviews", "cstrike"};
    // Long, yet short enough for ntfs-3g to rename over (see onNtfs3g).
    static const std::string kLong(onNtfs3g() ? 230 : 240, 'l');
    static const char* const kNames[] = {"a.bsp", "b.wav", "c.mdl", "d.spr", "e.wad", "f.ztmp",
                                         "g.ZTMP", "h.txt", "x.WAD", "A.BSP", "Ж.wav", "ж.WAV"};
    static const char* const kContents[] = {"1", "22", "AB", "333", "4444"};

    GeneratedSet set;
    const std::size_t gameCount = 2 + pick(3);
    for (std::size_t g = 0; g < gameCount; ++g) set.games.push_back(std::string(1, static_cast<char>('p' + g)));

    std::vector<std::string> made;  // relative paths of files, for links
    auto fold = [&can](std::string path) {
        if (!can.foldCase) return path;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] >= 'a' && path[i] <= 'z') path[i] = static_cast<char>(path[i] - 'a' + 'A');
            if (path.compare(i, 2, "ж") == 0) path.replace(i, 2, "Ж");
        }
        return path;
    };
    auto has = [&made, &fold](const std::string& path) {
        return std::any_of(made.begin(), made.end(), [&](const std::string& m) { return fold(m) == fold(path); });
    };
    for (const auto& game : set.games) {
        set.specs.push_back({game + "\\cstrike\\", ""});
        const bool withoutGfx = chance(20);
        const std::size_t files = 3 + pick(10);
        for (std::size_t i = 0; i < files; ++i) {
            std::string folder = kFolders[pick(std::size(kFolders))];
            if (withoutGfx && folder.starts_with("cstrike\\gfx")) continue;
            std::string name = chance(5) ? kLong + ".bsp" : kNames[pick(std::size(kNames))];
            std::string relative = folder + "\\" + name;
            std::string path = game + "\\" + relative;
            if (has(path)) continue;
            // Another game's copy of this name, to link to now and then.
            std::string other;
            for (const auto& g : set.games) {
                if (g != game && has(g + "\\" + relative)) other = g + "\\" + relative;
            }
            if (!other.empty() && chance(30)) {
                set.specs.push_back({path, "@" + other});
            } else {
                set.specs.push_back({path, kContents[pick(std::size(kContents))], chance(15)});
            }
            made.push_back(path);
        }
        if (chance(30)) set.specs.push_back({game + "\\cstrike\\sound\\empty\\", ""});
        if (chance(15)) {
            std::string deep = game + "\\cstrike\\maps";
            for (int level = 0; level < kMaxWalkLevels + 1; ++level) deep += "\\d";
            set.specs.push_back({deep + "\\deep.bsp", "1"});
        }
        if (chance(20)) set.specs.push_back({game + "\\cstrike\\maps\\a.bsp\\", ""});
        if (can.links && chance(15)) set.specs.push_back({game + "\\cstrike\\maps\\l.bsp", ">a.bsp"});
        if (can.links && chance(10)) set.specs.push_back({game + "\\cstrike\\sound\\loop", ">."});
        if (can.oddNames && chance(10)) set.specs.push_back({game + "\\cstrike\\maps\\..^a.bsp", "22"});
        if (chance(10)) set.specs.push_back({game + "\\cstrike\\maps\\~tandemir-00000000000000ff~", "mine"});
        if (chance(20) && has(game + "\\cstrike\\maps\\a.bsp")) {
            set.specs.push_back({game + "\\cstrike\\maps\\" + std::string(kTempPrefix) + "00000000000000a5~",
                                 "@" + game + "\\cstrike\\maps\\a.bsp"});
        }
    }
    // Folders that clash with a file of the same path in another game are dropped: both cannot be
    // built, and the clash that matters is across games.
    std::vector<FileSpec> kept;
    for (const auto& item : set.specs) {
        if (item.path.ends_with("\\") && has(item.path.substr(0, item.path.size() - 1))) continue;
        kept.push_back(item);
    }
    set.specs = std::move(kept);
    if (!downloads) return set;
    std::mt19937 drawn(number * 7919u + 1u);
    auto draw = [&drawn](std::size_t n) { return static_cast<std::size_t>(drawn() % n); };
    for (const auto& game : set.games) {
        if (draw(10) < 4) continue;
        const std::size_t files = 1 + draw(6);
        for (std::size_t i = 0; i < files; ++i) {
            // Half the time a name some game's cstrike holds, so that both rules meet it.
            std::string relative;
            if (!made.empty() && draw(2) == 0) {
                const std::string& other = made[draw(made.size())];
                relative = other.substr(other.find('\\') + 1);
            } else {
                relative = std::string(kFolders[draw(std::size(kFolders))]) + "\\" + kNames[draw(std::size(kNames))];
            }
            if (!relative.starts_with("cstrike\\") && relative != "cstrike") continue;
            const std::string path = game + "\\cstrike_downloads" + relative.substr(std::string_view("cstrike").size());
            if (std::any_of(set.specs.begin(), set.specs.end(), [&](const FileSpec& f) { return fold(f.path) == fold(path); }))
                continue;
            set.specs.push_back({path, kContents[draw(std::size(kContents))], draw(10) == 0});
        }
    }
    return set;
}

struct DryRunCase {
    Backend backend;
    unsigned firstSet;
    unsigned sets;
};

class DryRun : public ::testing::TestWithParam<DryRunCase> {};
void PrintTo(const DryRunCase& c, std::ostream* out) { *out << backendName(c.backend); }

TEST_P(DryRun, PredictsTheRealRunExactlyAndChangesNothing) {
    const auto& param = GetParam();
    // Each set costs real folders, on a FUSE volume many times more: fewer there.
    const unsigned sets = param.backend == Backend::Real && onNtfs3g() ? std::min(param.sets, 10u) : param.sets;
    for (unsigned number = param.firstSet; number < param.firstSet + sets; ++number) {
        // The content guard reads files, the preview among them the ones it would have linked.
        for (const SyncOptions options : {SyncOptions{}, SyncOptions{.deleteZtmp = true},
                                          SyncOptions{.deleteZtmp = number % 2 == 0, .verifyContent = true},
                                          SyncOptions{.deleteZtmp = number % 3 == 0, .verifyContent = number % 4 == 0,
                                                      .withDownloads = true}}) {
            SCOPED_TRACE("set " + std::to_string(number) + (options.deleteZtmp ? " --delete-ztmp" : "") +
                         (options.verifyContent ? " --verify-content" : "") +
                         (options.withDownloads ? " --with-downloads" : ""));
            auto tree = Tree::make(param.backend);
            auto set = generate(number,
                                {tree->canMakeLinks(), tree->canMakeOddNames(),
                                 tree->fs().nameKey("a") == tree->fs().nameKey("A")},
                                options.withDownloads);
            tree->add(set.specs);
            SlotSnapshot slots;
            for (std::size_t i = 0; i < set.games.size(); ++i) slots[i] = {true, tree->at(set.games[i])};
            const bool realCodes = param.backend == Backend::Real;

            auto before = tree->snapshot();
            NoProgress progress;
            NoMessages messages;
            Recorder predicted(realCodes);
            SyncOptions dryRun = options;
            dryRun.dryRun = true;
            const auto previewed = SyncWorker(slots, dryRun, tree->fs(), progress, messages, predicted);
            ASSERT_EQ(previewed.outcome, SyncOutcome::Completed) << previewed.message;
            ASSERT_EQ(tree->snapshot(), before) << "the dry run changed something";

            Recorder done(realCodes);
            ASSERT_EQ(SyncWorker(slots, options, tree->fs(), progress, messages, done).outcome, SyncOutcome::Completed);
            auto expected = done.byPath();
            auto actual = predicted.byPath();
            ASSERT_FALSE(expected.empty());
            for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
                ASSERT_LT(i, actual.size()) << "the dry run missed " << expected[i];
                ASSERT_LT(i, expected.size()) << "the dry run invented " << actual[i];
                ASSERT_EQ(actual[i], expected[i]) << "at action " << i;
            }
        }
    }
}

// A folder the run would make where the real side still has a file the run would remove first (a
// stray temporary name in game 1, a folder of that name in game 2): the dry run lists the folder
// as made, empty, and does not ask the real side to list a file.
class DryRunFixed : public ::testing::TestWithParam<Backend> {};

TEST_P(DryRunFixed, AFolderMadeWhereAStrayFileWasIsListedAsMade) {
    auto tree = Tree::make(GetParam());
    const std::string stray = std::string(kTempPrefix) + "00000000000000a5~";
    tree->add({{"p\\cstrike\\maps\\a.bsp", "1"}, {"p\\cstrike\\maps\\" + stray, "@p\\cstrike\\maps\\a.bsp"},
               {"q\\cstrike\\maps\\" + stray + "\\f.bsp", "22"}});
    SlotSnapshot slots;
    slots[0] = {true, tree->at("p")};
    slots[1] = {true, tree->at("q")};
    NoProgress progress;
    NoMessages messages;
    const bool realCodes = GetParam() == Backend::Real;
    Recorder predicted(realCodes), done(realCodes);
    ASSERT_EQ(SyncWorker(slots, {.dryRun = true}, tree->fs(), progress, messages, predicted).outcome,
              SyncOutcome::Completed);
    ASSERT_EQ(SyncWorker(slots, {}, tree->fs(), progress, messages, done).outcome, SyncOutcome::Completed);
    EXPECT_EQ(predicted.byPath(), done.byPath());
    EXPECT_EQ(tree->read("p\\cstrike\\maps\\" + stray + "\\f.bsp"), "22");
}

// Game 1 lacks a map that games 2 and 3 hold as separate copies of one size: by size alone the run
// links it into game 1 and replaces both copies; the dry run says exactly that, and no failure the run
// does not meet.
TEST_P(DryRunFixed, ANameGame1LacksAndTwoCopiesElsewhereArePredictedExactly) {
    auto tree = Tree::make(GetParam());
    tree->add({{"g1\\cstrike\\maps\\", ""}, {"g2\\cstrike\\maps\\a.bsp", "22222222"},
               {"g3\\cstrike\\maps\\a.bsp", "33333333"}});
    SlotSnapshot slots;
    for (int i = 0; i < 3; ++i) slots[static_cast<std::size_t>(i)] = {true, tree->at("g" + std::to_string(i + 1))};
    NoProgress progress;
    NoMessages messages;
    const bool realCodes = GetParam() == Backend::Real;
    Recorder predicted(realCodes), done(realCodes);
    const SyncResult preview = SyncWorker(slots, {.dryRun = true}, tree->fs(), progress, messages, predicted);
    ASSERT_EQ(preview.outcome, SyncOutcome::Completed);
    EXPECT_EQ(preview.counts.failureCount, 0u);
    const SyncResult run = SyncWorker(slots, {}, tree->fs(), progress, messages, done);
    ASSERT_EQ(run.outcome, SyncOutcome::Completed);
    EXPECT_EQ(predicted.byPath(), done.byPath());
    EXPECT_EQ(preview.counts.actions, run.counts.actions);
    // Two names swapped (game 1's, then game 2's), one copy given up: game 2's, once its last name went.
    EXPECT_EQ(run.counts[RunAction::Replace], 1u);
}

// Nine games; game 1 holds a ".ztmp" name and game 5 the same name in capitals, --delete-ztmp on.
// Where letter case does not count the two are one name: game 5's file replaces game 1's copy of
// its size (or is kept apart from one of another size), and game 1's name then goes by the ztmp
// rule, so game 5's file reaches no other game. Where it
// counts, game 5's name is another name and reaches every game. Either way the same every time, as
// the dry run says (a side that made a second name beside the first now and then would differ).
TEST_P(DryRunFixed, NamesThatDifferOnlyInLetterCaseEndTheSameEveryTime) {
    const std::string folder = "\\cstrike\\sound\\weapons\\";
    const int rounds = GetParam() == Backend::Real ? 3 : 1;
    for (int round = 0; round < 2 * rounds; ++round) {
        // Game 5's file of game 1's size, then of another.
        const std::string upper = round % 2 == 0 ? "UPPER" : "UPPER-LONGER";
        SCOPED_TRACE("round " + std::to_string(round));
        auto tree = Tree::make(GetParam());
        SlotSnapshot slots;
        for (int g = 1; g <= 9; ++g) {
            const std::string game = "g" + std::to_string(g);
            tree->add(FileSpec{game + folder, ""});
            slots[static_cast<std::size_t>(g - 1)] = {true, tree->at(game)};
        }
        tree->add({{"g1" + folder + "a.b.c26.ztmp", "lower"}, {"g5" + folder + "a.b.c26.ZTMP", upper}});
        const bool caseFolds = tree->fs().nameKey("a") == tree->fs().nameKey("A");
        NoProgress progress;
        NoMessages messages;
        const bool realCodes = GetParam() == Backend::Real;
        Recorder predicted(realCodes), done(realCodes);
        ASSERT_EQ(SyncWorker(slots, {.deleteZtmp = true, .dryRun = true}, tree->fs(), progress, messages, predicted)
                      .outcome,
                  SyncOutcome::Completed);
        ASSERT_EQ(SyncWorker(slots, {.deleteZtmp = true}, tree->fs(), progress, messages, done).outcome,
                  SyncOutcome::Completed);
        EXPECT_EQ(predicted.byPath(), done.byPath());
        for (int g = 1; g <= 9; ++g) {
            const std::string game = "g" + std::to_string(g);
            std::vector<std::string> names;
            for (const auto& [path, contents] : filesOf(tree->snapshot())) {
                if (path.starts_with(game + folder)) names.push_back(path.substr(game.size() + folder.size()) + "=" + contents);
            }
            const bool holdsIt = !caseFolds || g == 5;
            EXPECT_EQ(names, holdsIt ? std::vector<std::string>{"a.b.c26.ZTMP=" + upper} : std::vector<std::string>{})
                << game;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, DryRunFixed, ::testing::ValuesIn(kAllBackends),
                         [](const ::testing::TestParamInfo<Backend>& param) { return backendName(param.param); });

// Many small sets in memory, fewer on disk, where each costs real folders; fewer still under Wine,
// where every file operation goes through the wineserver.
#ifdef _WIN32
constexpr unsigned kRealSets = 6;
#else
constexpr unsigned kRealSets = 80;
#endif
INSTANTIATE_TEST_SUITE_P(GeneratedSets, DryRun,
                         ::testing::Values(DryRunCase{Backend::Memory, 1, 300}, DryRunCase{Backend::MemoryIndexOnly, 2000, 100},
                                           DryRunCase{Backend::MemoryNoCase, 3000, 200},
                                           DryRunCase{Backend::Real, 1000, kRealSets}),
                         [](const ::testing::TestParamInfo<DryRunCase>& param) {
                             return std::string(backendName(param.param.backend));
                         });

// The overlay's own bookkeeping, where a real run would read back what it just made: a folder
// made in pass 1 is listed in pass 2, a replaced name carries the source's identity, and a name
// taken away is gone from listings.
TEST(PreviewFileSystem, LaterReadsSeeTheWouldBeState) {
    auto tree = Tree::make(Backend::Memory);
    tree->add({{"s\\f.bsp", "12"}, {"t\\", ""}, {"t\\old.bsp", "34"}, {"t\\gone.ztmp", "5"}});
    const auto games = tree->look();
    PreviewFileSystem fs(*games);
    ASSERT_TRUE(fs.createFolder(tree->at("t\\new")).ok());
    EXPECT_TRUE(fs.folderExists(tree->at("t\\new")));
    EXPECT_EQ(fs.createFolder(tree->at("t\\new")).kind, FsStatus::Kind::AlreadyExists);
    EXPECT_EQ(fs.createFolder(tree->at("t\\no\\such")).kind, FsStatus::Kind::NotFound);
    ASSERT_TRUE(fs.createHardLink(tree->at("t\\new\\f.bsp"), tree->at("s\\f.bsp")).ok());
    ASSERT_TRUE(fs.createHardLink(tree->at("t\\tmp"), tree->at("s\\f.bsp")).ok());
    ASSERT_TRUE(fs.exchange(tree->at("t\\tmp"), tree->at("t\\old.bsp")).ok());
    ASSERT_TRUE(fs.removeFile(tree->at("t\\tmp")).ok());
    ASSERT_TRUE(fs.removeFile(tree->at("t\\gone.ztmp")).ok());

    auto source = fs.identify(tree->at("s\\f.bsp"), nullptr);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->linkCount, 3u);
    auto replaced = fs.identify(tree->at("t\\old.bsp"), nullptr);
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(replaced->sameFileAs(*source));

    std::vector<std::string> names;
    auto listing = fs.list(tree->at("t"), "*.*", nullptr);
    ASSERT_TRUE(listing);
    DirEntry entry;
    while (listing->next(entry)) names.push_back(entry.name + (entry.isDirectory ? "\\" : ""));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"new\\", "old.bsp"}));
    EXPECT_TRUE(fs.list(tree->at("t\\new"), "*.bsp", nullptr));
    EXPECT_FALSE(fs.list(tree->at("t\\new"), "*.wad", nullptr));
    EXPECT_EQ(tree->read("t\\old.bsp"), "34");

    // The content guard reads a name the run would have made as the file it would name.
    auto contents = [&fs, &tree](const std::string& relative) -> std::string {
        FsStatus why;
        auto reader = fs.openForReading(tree->at(relative), &why);
        if (!reader) return "<" + std::string(fsOpName(FsOp::Read)) + " failed>";
        std::string text(16, '\0');
        std::size_t got = 0;
        EXPECT_TRUE(reader->read(text, got).ok());
        return text.substr(0, got);
    };
    EXPECT_EQ(contents("t\\old.bsp"), "12");
    EXPECT_EQ(contents("t\\new\\f.bsp"), "12");
    EXPECT_EQ(contents("s\\f.bsp"), "12");
    EXPECT_EQ(contents("t\\gone.ztmp"), "<read failed>");
    EXPECT_EQ(contents("t\\new"), "<read failed>");
}

TEST(PreviewFileSystem, ReadOnlyFilesRefuseDeletionUntilCleared) {
    auto tree = Tree::make(Backend::Memory);
    tree->add({{"t\\ro.bsp", "1", true}, {"t\\x", "2"}});
    const auto games = tree->look();
    PreviewFileSystem fs(*games);
    auto identity = fs.identify(tree->at("t\\ro.bsp"), nullptr);
    ASSERT_TRUE(identity);
    EXPECT_FALSE(fs.removeFile(tree->at("t\\ro.bsp")).ok());
    ASSERT_TRUE(fs.setReadOnly(tree->at("t\\ro.bsp"), *identity, false).ok());
    EXPECT_TRUE(fs.removeFile(tree->at("t\\ro.bsp")).ok());
    EXPECT_FALSE(fs.fileExists(tree->at("t\\ro.bsp")));
    EXPECT_TRUE(tree->memory()->contents(tree->at("t\\ro.bsp")));
}

}  // namespace
}  // namespace tandemir::testing
