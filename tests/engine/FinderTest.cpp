// The search for game folders: Steam's records and the walk of the drives, one made-up machine per
// case, the list found and what was skipped compared whole.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/find/GameFinder.h"
#include "engine/find/SteamLibraries.h"
#include "support/MemoryFileSystem.h"
#include "support/MemoryRegistry.h"
#include "support/TreeFixture.h"

namespace tandemir {
namespace {

using settings::MemoryValue;

// A machine with Windows' letter case rules, drives C: and D:, and Steam where a case puts it.
struct Machine {
    MemoryFileSystem fs;
    MemoryRegistryReader registry;

    Machine() {
        fs.setIgnoreCase(true);
        fs.addFolder("C:\\Windows\\System32");
        fs.addFolder("D:\\");
        fs.setFixedDrives({"C:\\", "D:\\"});
    }
    void game(const Path& folder) {
        fs.addFile(folder + "\\hl.exe", "exe");
        fs.addFolder(folder + "\\cstrike\\maps");
    }
    void steam(const std::string& steamPath) {
        registry.set(RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath", MemoryValue::string(steamPath));
    }
    void libraries(const Path& steamFolder, const std::string& vdf) {
        fs.addFile(steamFolder + "\\steamapps\\libraryfolders.vdf", vdf);
    }
};

const char* const kSteam = "C:\\Program Files (x86)\\Steam";
const char* const kSteamGame = "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Half-Life";

const char* const kCurrentLayout = R"("libraryfolders"
{
	"contentstatsid"		"-4781623472387"
	"0"
	{
		"path"		"C:\\Program Files (x86)\\Steam"
		"label"		""
		"apps"
		{
			"10"		"1032019"
			"70"		"470218391"
		}
	}
	"1"
	{
		"path"		"D:\\SteamLibrary"
		"label"		""
	}
	"2"
	{
		"path"		"G:\\Gone"
	}
}
)";

const char* const kOldLayout = "\xEF\xBB\xBF\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
                               "\t\"ContentStatsID\"\t\t\"-4781623472387\"\n\t\"1\"\t\t\"D:\\\\SteamLibrary\"\n}\n";

// "FOLDER [steam] [downloads]", as the result lists them.
std::vector<std::string> gamesOf(const FindResult& result) {
    std::vector<std::string> games;
    for (const auto& game : result.games) {
        games.push_back(game.folder + (game.steam ? " steam" : "") + (game.hasDownloads ? " downloads" : ""));
    }
    return games;
}

// "REASON PATH": the words each reason is told in are the front ends' tests'.
std::vector<std::string> skipsOf(const FindResult& result) {
    static const char* const kReasons[] = {"steam-path-nowhere", "list-unreadable", "list-damaged", "library-missing",
                                           "drive-without-links", "drive-unreadable", "folder-unreadable"};
    std::vector<std::string> skips;
    for (const auto& skipped : result.skipped) {
        skips.push_back(std::string(kReasons[static_cast<int>(skipped.reason)]) + " " + skipped.path +
                        (skipped.fileSystem.empty() ? "" : " " + skipped.fileSystem));
    }
    return skips;
}

struct FinderCase {
    const char* name;
    std::function<void(Machine&)> build;
    std::vector<std::string> games;
    std::vector<std::string> skips;
};

const std::vector<FinderCase> kCases = {
    // Steam's current list: its own folder as library "0", a second library on D:, one on a drive
    // taken out. Steam writes its path in the registry with slashes and in lower case.
    {"SteamCurrentLayout",
     [](Machine& m) {
         m.steam("c:/program files (x86)/steam");
         m.libraries(kSteam, kCurrentLayout);
         m.game(kSteamGame);
         m.fs.addFolder(std::string(kSteamGame) + "\\cstrike_downloads\\maps");
         m.game("D:\\SteamLibrary\\steamapps\\common\\Half-Life");
     },
     // Listed as the folder spells itself, not as the registry does: a run compares drive letters
     // as written.
     {std::string(kSteamGame) + " steam downloads", "D:\\SteamLibrary\\steamapps\\common\\Half-Life steam"},
     {"library-missing G:\\Gone"}},
    // The list before 2021: each library the text of a numbered key; Steam's own folder not listed.
    {"SteamOldLayout",
     [](Machine& m) {
         m.steam("C:/Program Files (x86)/Steam");
         m.libraries(kSteam, kOldLayout);
         m.game(kSteamGame);
         m.game("D:\\SteamLibrary\\steamapps\\common\\Half-Life");
     },
     {std::string(kSteamGame) + " steam", "D:\\SteamLibrary\\steamapps\\common\\Half-Life steam"},
     {}},
    // A list cut off midway: Steam's own library is still looked in, and the damage told.
    {"DamagedList",
     [](Machine& m) {
         m.steam("C:\\Program Files (x86)\\Steam");
         m.libraries(kSteam, std::string(kCurrentLayout).substr(0, 200));
         m.game(kSteamGame);
         m.game("D:\\SteamLibrary\\steamapps\\common\\Half-Life");
     },
     {std::string(kSteamGame) + " steam", "D:\\SteamLibrary\\steamapps\\common\\Half-Life steam"},
     {"list-damaged C:\\Program Files (x86)\\Steam\\steamapps\\libraryfolders.vdf"}},
    // The registry names a Steam that was removed; no list at all is no damage.
    {"SteamPathNowhere", [](Machine& m) { m.steam("E:/Steam"); }, {},
     {"steam-path-nowhere E:\\Steam"}},
    {"SteamWithoutList", [](Machine& m) {
         m.steam("C:/Program Files (x86)/Steam");
         m.game(kSteamGame);
     },
     {std::string(kSteamGame) + " steam"}, {}},
    // Copies outside Steam at one to five levels below a drive's root: four levels are looked at. A
    // library Steam does not list is still a Steam copy by its place.
    {"Depths",
     [](Machine& m) {
         m.game("D:\\CS");
         m.game("D:\\Games\\CS 1.6");
         m.game("C:\\Games\\Valve\\CS");
         m.game("D:\\a\\b\\c\\CS");
         m.game("D:\\a\\b\\c\\d\\CS");
         m.game("D:\\Old\\steamapps\\common\\Half-Life");
     },
     {"D:\\CS", "D:\\Games\\CS 1.6", "C:\\Games\\Valve\\CS", "D:\\a\\b\\c\\CS",
      "D:\\Old\\steamapps\\common\\Half-Life steam"},
     {}},
    // The system's own folders and the profiles' AppData are not walked; the rest of a profile is.
    {"SystemFolders",
     [](Machine& m) {
         m.game("C:\\Windows\\CS");
         m.game("C:\\ProgramData\\CS");
         m.game("C:\\$Recycle.Bin\\CS");
         m.game("D:\\System Volume Information\\CS");
         m.game("C:\\Users\\Bob\\AppData\\CS");
         m.game("C:\\Users\\Bob\\Games\\CS");
         m.game("D:\\AppData\\CS");
     },
     {"D:\\AppData\\CS", "C:\\Users\\Bob\\Games\\CS"},
     {}},
    // Not a game: no hl.exe, hl.exe a folder, cstrike a file, a link to a game (the game itself is
    // found where it lies, once).
    {"NotGames",
     [](Machine& m) {
         m.fs.addFolder("D:\\NoExe\\cstrike");
         m.fs.addFolder("D:\\ExeFolder\\hl.exe");
         m.fs.addFolder("D:\\ExeFolder\\cstrike");
         m.fs.addFile("D:\\CstrikeFile\\hl.exe", "exe");
         m.fs.addFile("D:\\CstrikeFile\\cstrike", "not a folder");
         m.game("D:\\Real\\CS");
         m.fs.addLink("D:\\Shortcut", "D:\\Real\\CS");
     },
     {"D:\\Real\\CS"},
     {}},
    // A copy reached through a second drive letter (E: maps D:\Games), and Steam's copy met again by
    // the walk: each listed once, as first met.
    {"OnceByIdentity",
     [](Machine& m) {
         m.steam("D:/Steam");
         m.game("D:\\Steam\\steamapps\\common\\Half-Life");
         m.game("D:\\Games\\CS");
         m.fs.addLink("E:", "D:\\Games");
         m.fs.setFixedDrives({"C:\\", "D:\\", "E:\\"});
     },
     {"D:\\Steam\\steamapps\\common\\Half-Life steam", "D:\\Games\\CS"},
     {}},
    // A drive without hard links, and a folder this user may not read: both told, the rest found.
    {"SkippedPlaces",
     [](Machine& m) {
         m.fs.addFolder("F:\\");
         m.game("F:\\CS");
         m.fs.setFileSystemName("F:", "FAT32");
         m.fs.setFixedDrives({"C:\\", "D:\\", "F:\\"});
         m.game("D:\\Locked\\CS");
         m.fs.failOn(FsOp::List, "D:\\Locked", FsStatus::Kind::AccessDenied);
         m.game("D:\\Open\\CS");
     },
     {"D:\\Open\\CS"},
     {"drive-without-links F:\\ FAT32", "folder-unreadable D:\\Locked"}},
};

class Finder : public ::testing::TestWithParam<FinderCase> {};
void PrintTo(const FinderCase& c, std::ostream* out) { *out << c.name; }

TEST_P(Finder, ListsEachGameOnceAndTellsWhatItSkipped) {
    Machine machine;
    GetParam().build(machine);
    FindOptions options;
    options.measureResources = false;
    FindProgress quiet;
    const FindResult result = findGames(machine.fs, machine.registry, options, quiet);
    EXPECT_EQ(gamesOf(result), GetParam().games);
    EXPECT_EQ(skipsOf(result), GetParam().skips);
    EXPECT_FALSE(result.walkTimedOut);
}

INSTANTIATE_TEST_SUITE_P(Cases, Finder, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The walk ends at its time limit with what the shallow levels held; the Steam copies are found
// before it starts.
TEST(FinderLimits, TimeLimitKeepsWhatTheShallowLevelsHeld) {
    Machine machine;
    machine.steam("C:/Steam");
    machine.game("C:\\Steam\\steamapps\\common\\Half-Life");
    machine.game("D:\\CS");
    machine.game("D:\\a\\b\\CS");
    FindOptions options;
    options.measureResources = false;
    options.walkTimeLimit = std::chrono::seconds(8);
    // Each look at the clock is a second later; the walk looks once for its deadline and once before
    // each folder: 7 folders, the drives' first two levels and C:\Steam\steamapps and D:\a\b.
    auto clock = std::chrono::steady_clock::time_point{};
    options.now = [&clock] { return clock += std::chrono::seconds(1); };
    FindProgress quiet;
    const FindResult result = findGames(machine.fs, machine.registry, options, quiet);
    EXPECT_TRUE(result.walkTimedOut);
    EXPECT_EQ(result.foldersLooked, 7u);
    EXPECT_EQ(gamesOf(result), (std::vector<std::string>{"C:\\Steam\\steamapps\\common\\Half-Life steam", "D:\\CS"}));
}

TEST(FinderLimits, StopEndsTheSearchWithWhatItHas) {
    Machine machine;
    machine.game("D:\\CS");
    machine.game("D:\\a\\CS");
    std::atomic<bool> stop{false};
    struct StopAtFirst final : FindProgress {
        std::atomic<bool>& stop;
        explicit StopAtFirst(std::atomic<bool>& s) : stop(s) {}
        void onFound(const FoundGame&) override { stop = true; }
    } progress(stop);
    FindOptions options;
    options.stop = &stop;
    const FindResult result = findGames(machine.fs, machine.registry, options, progress);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(gamesOf(result), std::vector<std::string>{"D:\\CS"});
    EXPECT_FALSE(result.games[0].resourceBytes);
}

// The resources are what a run walks, each name at its size; other files of the game are not.
TEST(FinderLimits, MeasuresTheResourcePlaces) {
    Machine machine;
    machine.game("D:\\CS");
    machine.fs.addFile("D:\\CS\\cstrike\\maps\\de_dust.bsp", "0123456789");
    machine.fs.addFile("D:\\CS\\cstrike\\sound\\a\\b.wav", "01234");
    machine.fs.addFile("D:\\CS\\cstrike\\halflife.wad", "012");
    machine.fs.addFile("D:\\CS\\cstrike\\config.cfg", "not a resource");
    FindOptions options;
    FindProgress quiet;
    const FindResult result = findGames(machine.fs, machine.registry, options, quiet);
    ASSERT_EQ(result.games.size(), 1u);
    EXPECT_EQ(result.games[0].resourceBytes, 18u);
    EXPECT_EQ(result.games[0].fileSystem, "NTFS");
    EXPECT_EQ(result.games[0].drive, "D:\\");
}

// This platform's own side: a Steam whose list names a second library, games met by the walk below
// a folder given, a link to a game (not followed), a game's own folders (not walked), and the sizes.
TEST(FinderOnThisSide, FindsWhatTheMemorySideFinds) {
    auto tree = testing::Tree::make(testing::Backend::Real);
    const Path lib = tree->at("Lib");
    std::string escaped;
    for (char c : lib) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    tree->add(std::vector<testing::FileSpec>{
        {"Steam\\steamapps\\libraryfolders.vdf", "\"libraryfolders\" { \"1\" { \"path\" \"" + escaped + "\" } }"},
        {"Steam\\steamapps\\common\\Half-Life\\hl.exe", "exe"},
        {"Steam\\steamapps\\common\\Half-Life\\cstrike\\maps\\de_a.bsp", "0123456789"},
        {"Lib\\steamapps\\common\\Half-Life\\hl.exe", "exe"},
        {"Lib\\steamapps\\common\\Half-Life\\cstrike\\", ""},
        {"Lib\\steamapps\\common\\Half-Life\\cstrike_downloads\\", ""},
        {"Games\\CS\\hl.exe", "exe"},
        {"Games\\CS\\cstrike\\halflife.wad", "wad"},
        {"Games\\CS\\valve\\CS\\hl.exe", "exe"},  // inside a game: not walked
        {"Games\\CS\\valve\\CS\\cstrike\\", ""},
    });
    if (tree->canMakeLinks()) tree->add(testing::FileSpec{"Games\\Shortcut", ">CS"});
    MemoryRegistryReader registry;
    registry.set(RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath",
                 MemoryValue::string(tree->at("Steam")));
    FindOptions options;
    options.walkRoots = {tree->fs().resolveFolder(tree->at("Games")).value()};
    FindProgress quiet;
    const FindResult result = findGames(tree->fs(), registry, options, quiet);
    auto canonical = [&](const std::string& relative) { return tree->fs().resolveFolder(tree->at(relative)).value(); };
    EXPECT_EQ(gamesOf(result),
              (std::vector<std::string>{canonical("Steam\\steamapps\\common\\Half-Life") + " steam",
                                        canonical("Lib\\steamapps\\common\\Half-Life") + " steam downloads",
                                        canonical("Games\\CS")}));
    EXPECT_TRUE(result.skipped.empty()) << skipsOf(result).front();
    ASSERT_EQ(result.games.size(), 3u);
    EXPECT_EQ(result.games[0].resourceBytes, 10u);
    EXPECT_EQ(result.games[2].resourceBytes, 3u);
}

// Steam's text format as its files hold it, and the damage the reader must not take for a list.
TEST(SteamLibraryList, ReadsBothLayoutsAndRefusesDamage) {
    struct Row {
        const char* name;
        std::string text;
        std::optional<std::vector<std::string>> folders;
    };
    const std::vector<Row> rows = {
        {"current", kCurrentLayout, std::vector<std::string>{"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary", "G:\\Gone"}},
        {"old", kOldLayout, std::vector<std::string>{"D:\\SteamLibrary"}},
        {"bare tokens and comments", "// written by hand\nlibraryfolders { 1 { path \"E:/Lib\" } }",
         std::vector<std::string>{"E:\\Lib"}},
        {"escaped quote", R"("libraryfolders" { "1" { "path" "D:\\a \"b\"" } })", std::vector<std::string>{"D:\\a \"b\""}},
        {"no list", R"("config" { "1" "D:\\x" })", std::nullopt},
        {"quote left open", R"("libraryfolders" { "1" "D:\\x )", std::nullopt},
        {"block left open", R"("libraryfolders" { "1" "D:\\x")", std::nullopt},
        {"block closed twice", R"("libraryfolders" { "1" "D:\\x" } })", std::nullopt},
        {"key without value", R"("libraryfolders" { "1" })", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(steamLibraryFolders(row.text), row.folders);
    }
}

}  // namespace
}  // namespace tandemir
