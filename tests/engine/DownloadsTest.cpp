// A Steam copy's downloads (cstrike_downloads) taken as part of its resources: what they bring to
// the other games, what they keep from being shadowed, that they never change, and that the dry run
// says all of it, file by file and where each linked file came from.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/run/SyncRun.h"
#include "support/TreeFixture.h"

namespace tandemir::testing {
namespace {

// Every action, failure and source a run tells, by path: the order within a folder is the file
// system's own.
class Told final : public LinkObserver {
public:
    explicit Told(Path root) : root_(std::move(root)) {
        if (root_.ends_with('\\')) root_.pop_back();
    }
    void onAction(RunAction action, const Path& path, std::uint64_t size) override {
        lines.push_back(relative(path) + " " + std::string(infoOf(action).name) + " " + std::to_string(size));
    }
    void onFailure(const RunFailure& failure) override {
        lines.push_back(relative(failure.path) + " failed " + fsOpName(failure.op));
    }
    void onSourceOf(const Path& target, const Path& source, bool downloaded) override {
        from.push_back(relative(target) + (downloaded ? " < downloaded " : " < ") + relative(source));
    }
    std::vector<std::string> sorted() const {
        auto all = lines;
        all.insert(all.end(), from.begin(), from.end());
        std::sort(all.begin(), all.end());
        return all;
    }
    std::vector<std::string> lines, from;

private:
    std::string relative(const Path& path) const {
        return path.starts_with(root_ + "\\") ? path.substr(root_.size() + 1) : path;
    }
    Path root_;
};

struct DownloadsCase {
    const char* name;
    std::vector<FileSpec> before;
    std::vector<std::string> games;  // in slot order
    SyncOptions options;
    std::vector<std::string> after;  // the whole tree
    std::vector<std::string> from;   // sorted: "TARGET < [downloaded ]SOURCE"
};

const std::vector<std::string> kSteamFirstAfter = {
    "B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\de_a.bsp|dl-a|A", "B\\cstrike\\maps\\own.bsp|own|B",
    "S\\", "S\\cstrike\\", "S\\cstrike\\maps\\", "S\\cstrike\\maps\\own.bsp|own|B", "S\\cstrike_downloads\\",
    "S\\cstrike_downloads\\maps\\", "S\\cstrike_downloads\\maps\\de_a.bsp|dl-a|A"};
const std::vector<FileSpec> kSteamAndOther = {{"S\\cstrike\\maps\\own.bsp", "own"},
                                              {"S\\cstrike_downloads\\maps\\de_a.bsp", "dl-a"},
                                              {"B\\cstrike\\", ""}};

const DownloadsCase kCases[] = {
    // A map the Steam copy has only in its downloads reaches the other game's cstrike\maps; the
    // Steam copy's own cstrike does not get it, since the game reads it from the downloads.
    {"SteamCopyFirst", kSteamAndOther, {"S", "B"}, {.withDownloads = true}, kSteamFirstAfter,
     {"B\\cstrike\\maps\\de_a.bsp < downloaded S\\cstrike_downloads\\maps\\de_a.bsp",
      "B\\cstrike\\maps\\own.bsp < S\\cstrike\\maps\\own.bsp"}},
    // The same with the Steam copy second: pass 2 brings game 1's map back, and the Steam copy
    // holds it already, in its downloads.
    {"SteamCopySecond", kSteamAndOther, {"B", "S"}, {.withDownloads = true}, kSteamFirstAfter,
     {"B\\cstrike\\maps\\de_a.bsp < downloaded S\\cstrike_downloads\\maps\\de_a.bsp",
      "B\\cstrike\\maps\\own.bsp < S\\cstrike\\maps\\own.bsp"}},
    // Without the option the downloads are not looked at.
    {"OptionOff", kSteamAndOther, {"S", "B"}, {},
     {"B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\own.bsp|own|A", "S\\", "S\\cstrike\\",
      "S\\cstrike\\maps\\", "S\\cstrike\\maps\\own.bsp|own|A", "S\\cstrike_downloads\\",
      "S\\cstrike_downloads\\maps\\", "S\\cstrike_downloads\\maps\\de_a.bsp|dl-a|."},
     {}},
    // A name in both of the Steam copy's folders is taken from cstrike, as the game takes it.
    {"CstrikeWins",
     {{"S\\cstrike\\maps\\x.bsp", "from cstrike"}, {"S\\cstrike_downloads\\maps\\x.bsp", "downloaded"},
      {"B\\cstrike\\", ""}},
     {"B", "S"}, {.withDownloads = true},
     {"B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\x.bsp|from cstrike|A", "S\\", "S\\cstrike\\",
      "S\\cstrike\\maps\\", "S\\cstrike\\maps\\x.bsp|from cstrike|A", "S\\cstrike_downloads\\",
      "S\\cstrike_downloads\\maps\\", "S\\cstrike_downloads\\maps\\x.bsp|downloaded|."},
     {"B\\cstrike\\maps\\x.bsp < S\\cstrike\\maps\\x.bsp"}},
    // A name a game holds in its downloads counts as present there: the other game's map of that
    // name is not linked into its cstrike to shadow it (and the two, of other sizes, stay apart);
    // the folder is made, empty, as for any folder the other game has.
    {"TargetsDownloadIsPresent",
     {{"G\\cstrike\\maps\\y.bsp", "theirs"}, {"S\\cstrike_downloads\\maps\\y.bsp", "mine"}, {"S\\cstrike\\", ""}},
     {"G", "S"}, {.withDownloads = true},
     {"G\\", "G\\cstrike\\", "G\\cstrike\\maps\\", "G\\cstrike\\maps\\y.bsp|theirs|.", "S\\", "S\\cstrike\\",
      "S\\cstrike\\maps\\", "S\\cstrike_downloads\\", "S\\cstrike_downloads\\maps\\", "S\\cstrike_downloads\\maps\\y.bsp|mine|."},
     {}},
    // A separate copy of the same size in the other game becomes a name of the downloaded file; the
    // download itself stays where it is.
    {"SameSizedCopyReplaced",
     {{"S\\cstrike_downloads\\maps\\c.bsp", "cccc"}, {"B\\cstrike\\maps\\c.bsp", "CCCC"}, {"S\\cstrike\\", ""}},
     {"S", "B"}, {.withDownloads = true},
     {"B\\", "B\\cstrike\\", "B\\cstrike\\maps\\", "B\\cstrike\\maps\\c.bsp|cccc|A", "S\\", "S\\cstrike\\",
      "S\\cstrike\\maps\\", "S\\cstrike_downloads\\", "S\\cstrike_downloads\\maps\\", "S\\cstrike_downloads\\maps\\c.bsp|cccc|A"},
     {"B\\cstrike\\maps\\c.bsp < downloaded S\\cstrike_downloads\\maps\\c.bsp"}},
    // Every place of the downloads, nested folders made in the other game's cstrike; wads from the
    // downloads' top. A download not finished (.ztmp) is neither linked nor deleted, --delete-ztmp
    // or not: nothing in the downloads changes.
    {"PlacesWadsAndUnfinished",
     {{"S\\cstrike_downloads\\sound\\ambience\\wind.wav", "wind"}, {"S\\cstrike_downloads\\custom.wad", "wad"},
      {"S\\cstrike_downloads\\maps\\de_b.bsp.ztmp", "part"}, {"S\\cstrike_downloads\\config.cfg", "cfg"},
      {"S\\cstrike\\", ""}, {"B\\cstrike\\", ""}},
     {"S", "B"}, {.deleteZtmp = true, .withDownloads = true},
     {"B\\", "B\\cstrike\\", "B\\cstrike\\custom.wad|wad|A", "B\\cstrike\\sound\\", "B\\cstrike\\sound\\ambience\\",
      "B\\cstrike\\sound\\ambience\\wind.wav|wind|B", "S\\", "S\\cstrike\\", "S\\cstrike_downloads\\",
      "S\\cstrike_downloads\\config.cfg|cfg|.", "S\\cstrike_downloads\\custom.wad|wad|A",
      "S\\cstrike_downloads\\maps\\", "S\\cstrike_downloads\\maps\\de_b.bsp.ztmp|part|.",
      "S\\cstrike_downloads\\sound\\", "S\\cstrike_downloads\\sound\\ambience\\",
      "S\\cstrike_downloads\\sound\\ambience\\wind.wav|wind|B"},
     {"B\\cstrike\\custom.wad < downloaded S\\cstrike_downloads\\custom.wad",
      "B\\cstrike\\sound\\ambience\\wind.wav < downloaded S\\cstrike_downloads\\sound\\ambience\\wind.wav"}},
};

struct Param {
    Backend backend;
    std::size_t index;
};
void PrintTo(const Param& p, std::ostream* out) { *out << backendName(p.backend) << " " << kCases[p.index].name; }

class Downloads : public ::testing::TestWithParam<Param> {};

TEST_P(Downloads, DryRunThenRunEndAsTheCaseSays) {
    const DownloadsCase& c = kCases[GetParam().index];
    auto tree = Tree::make(GetParam().backend);
    tree->add(c.before);
    SlotSnapshot slots;
    for (std::size_t i = 0; i < c.games.size(); ++i) slots[i] = {true, tree->at(c.games[i])};
    const auto before = tree->snapshot();
    NoProgress progress;
    NoMessages messages;
    // The run names paths below the folders as it resolved them.
    const Path root = tree->fs().resolveFolder(tree->at("")).value_or(tree->at(""));
    Told predicted(root), done(root);
    SyncOptions dryRun = c.options;
    dryRun.dryRun = true;
    const SyncResult preview = SyncWorker(slots, dryRun, tree->fs(), progress, messages, predicted);
    ASSERT_EQ(preview.outcome, SyncOutcome::Completed) << preview.message;
    ASSERT_EQ(tree->snapshot(), before) << "the dry run changed something";
    const SyncResult run = SyncWorker(slots, c.options, tree->fs(), progress, messages, done);
    ASSERT_EQ(run.outcome, SyncOutcome::Completed) << run.message;
    EXPECT_EQ(run.counts.failureCount, 0u);
    EXPECT_EQ(tree->snapshot(), c.after);
    auto from = done.from;
    std::sort(from.begin(), from.end());
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(predicted.sorted(), done.sorted());
    EXPECT_EQ(preview.counts.linksFromDownloads, run.counts.linksFromDownloads);
    const auto downloaded = std::count_if(c.from.begin(), c.from.end(),
                                          [](const std::string& line) { return line.find(" < downloaded ") != std::string::npos; });
    EXPECT_EQ(run.counts.linksFromDownloads, static_cast<std::uint64_t>(downloaded));
}

std::vector<Param> allParams() {
    std::vector<Param> params;
    for (Backend backend : kAllBackends) {
        for (std::size_t i = 0; i < std::size(kCases); ++i) params.push_back({backend, i});
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Cases, Downloads, ::testing::ValuesIn(allParams()), [](const auto& param) {
    return std::string(backendName(param.param.backend)) + "_" + kCases[param.param.index].name;
});

}  // namespace
}  // namespace tandemir::testing
