// The tool's --find-games (what it prints, as text and as JSON, and that it changes nothing) and
// --with-downloads (where each linked file came from, in the dry run's list and in the summary).
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/Cli.h"
#include "support/MemoryFileSystem.h"
#include "support/MemoryRegistry.h"

namespace tandemir::cli {
namespace {

using ::testing::HasSubstr;

// Gives a fixture path the form expected in text output: unchanged on Windows, elsewhere with
// forward slashes, so "D:\Locked" is expected as "D:/Locked".
std::string shown(std::string path) {
#ifndef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

// As a JSON string holds it.
std::string json(std::string path) {
    std::string out;
    // Only backslashes are escaped, so this fits paths without quotes or control characters. After
    // shown() has run off Windows there is no backslash left to double.
    for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// Keeps both streams in memory, appending each piece, so a test can compare the whole text however
// many calls it came in. Nothing clears them: each run needs a console of its own.
class CapturingConsole final : public Console {
public:
    void out(std::string_view text) override { stdoutText += text; }
    void err(std::string_view text) override { stderrText += text; }
    bool errIsTerminal() const override { return false; }
    std::string stdoutText;
    std::string stderrText;
};

// A Steam copy with downloads on C:, a copy of its own on D:, a folder this user may not read.
struct Machine {
    MemoryFileSystem fs;
    MemoryRegistryReader registry;
    Machine() {
        fs.setIgnoreCase(true);
        const Path steam = "C:\\Steam\\steamapps\\common\\Half-Life";
        fs.addFile(steam + "\\hl.exe", "exe");
        // Ten bytes, and the downloaded map below is ten as well: the expected total of 10 counts
        // one map, not both (20), and leaves out the three bytes of hl.exe.
        fs.addFile(steam + "\\cstrike\\maps\\de_a.bsp", "0123456789");
        fs.addFile(steam + "\\cstrike_downloads\\maps\\de_b.bsp", "downloaded");
        fs.addFile("D:\\Games\\CS\\hl.exe", "exe");
        fs.addFile("D:\\Games\\CS\\cstrike\\halflife.wad", "wad");
        fs.addFolder("D:\\Locked");
        // The folder exists but cannot be listed: the search must report it as skipped, go on, and
        // still return 0.
        fs.failOn(FsOp::List, "D:\\Locked", FsStatus::Kind::AccessDenied);
        fs.setFixedDrives({"C:\\", "D:\\"});
        // Spelled with a forward slash, while the files were added with backslashes: the copy is
        // still expected once, marked as Steam.
        registry.set(RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath", settings::MemoryValue::string("C:/Steam"));
    }
    // Returns the tool's exit code. Each call works on the same file system and registry, so a
    // later run sees whatever an earlier one left.
    int run(const std::vector<std::string>& arguments, CapturingConsole& console) {
        CliEnvironment env{fs, console};
        env.registry = &registry;
        return runCli(arguments, env);
    }
};

TEST(CliFindGames, ListsWhatItFoundWhatItSkippedAndChangesNothing) {
    Machine machine;
    const auto before = machine.fs.snapshot("C:\\");
    CapturingConsole console;
    ASSERT_EQ(machine.run({"--find-games"}, console), 0);
    // The system words this message, so it is built from the same error code instead of being
    // written out here.
    const std::string denied = systemErrorText(FsStatus::failure(FsStatus::Kind::AccessDenied).nativeError);
    // Compared whole, so order, indents and counts are all fixed. The two sizes also cover two
    // Russian plural forms: 10 takes "байт", 3 takes "байта".
    EXPECT_EQ(console.stdoutText,
              "Найдено игр: 2\n"
              "  1. " + shown("C:\\Steam\\steamapps\\common\\Half-Life") + "\n"
              "     диск " + shown("C:\\") + " (NTFS), Steam, есть cstrike_downloads, ресурсы 10 байт\n"
              "  2. " + shown("D:\\Games\\CS") + "\n"
              "     диск " + shown("D:\\") + " (NTFS), ресурсы 3 байта\n"
              "Просмотрено папок: 9 (до 4 уровней от корня диска, не дольше 30 с)\n"
              "Пропущено: 1\n"
              "  Папка " + shown("D:\\Locked") + " не прочитана: " + denied + "\n"
              "В копии Steam есть загруженное с серверов (cstrike_downloads): чтобы оно попало в другие игры, "
              "запустите синхронизацию с --with-downloads.\n"
              "Ничего не изменено.\n");
    EXPECT_EQ(machine.fs.snapshot("C:\\"), before);

    CapturingConsole jsonConsole;
    ASSERT_EQ(machine.run({"--find-games", "--json"}, jsonConsole), 0);
    // The "path" field keeps its backslashes on every platform, while the path inside "message"
    // takes the platform's form first and is escaped after.
    EXPECT_EQ(jsonConsole.stdoutText,
              "{\"games\":[\n"
              "{\"folder\":\"C:\\\\Steam\\\\steamapps\\\\common\\\\Half-Life\",\"drive\":\"C:\\\\\",\"fileSystem\":\"NTFS\","
              "\"steam\":true,\"downloads\":true,\"resourceBytes\":10},\n"
              "{\"folder\":\"D:\\\\Games\\\\CS\",\"drive\":\"D:\\\\\",\"fileSystem\":\"NTFS\",\"steam\":false,"
              "\"downloads\":false,\"resourceBytes\":3}\n"
              "],\"steam\":true,\"foldersLooked\":9,\"walkDepth\":4,\"walkTimeLimitSeconds\":30,\"walkTimedOut\":false,"
              "\"stopped\":false,\"skipped\":[\n"
              "{\"reason\":\"folder-unreadable\",\"path\":\"D:\\\\Locked\",\"code\":" +
                  std::to_string(FsStatus::failure(FsStatus::Kind::AccessDenied).nativeError) +
                  ",\"message\":\"Папка " + json(shown("D:\\Locked")) + " не прочитана: " + denied + "\"}\n"
              "],\"skippedCount\":1}\n");
}

TEST(CliFindGames, TakesOnlyWhatChangesNothing) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"--find-games", "--dry-run"},
                                                                       {"--find-games", "--with-downloads"},
                                                                       {"--find-games", "--report"}}) {
        Machine machine;
        CapturingConsole console;
        // Refused with code 2 and a reason on stderr; the second argument tells which pair failed.
        EXPECT_EQ(machine.run(arguments, console), 2) << arguments[1];
        EXPECT_THAT(console.stderrText, HasSubstr("--find-games ничего не меняет"));
    }
}

// The Steam copy's downloaded map goes to the other game; the dry run says from where, and so do
// the summary and the JSON.
TEST(CliWithDownloads, TellsWhereEachLinkedFileCameFrom) {
    Machine machine;
    const std::string steam = "C:\\Steam\\steamapps\\common\\Half-Life";
    // On C: beside the Steam copy, because one file cannot have names on two volumes; the
    // machine's D: game is not passed to these runs.
    const std::string other = "C:\\Games\\CS";
    machine.fs.addFile(other + "\\hl.exe", "exe");
    // Left empty, so both Steam maps are missing here and each needs a link.
    machine.fs.addFolder(other + "\\cstrike\\maps");
    CapturingConsole console;
    // A dry run leaves the folders as they were, so the JSON runs below plan from the same state.
    ASSERT_EQ(machine.run({"--dry-run", "--with-downloads", other, steam}, console), 0);
    // The source lies under cstrike_downloads, but the new name goes under plain cstrike.
    EXPECT_THAT(console.stdoutText, HasSubstr("ссылка: " + shown(other + "\\cstrike\\maps\\de_b.bsp") + " (10 байт) из " +
                                              shown(steam + "\\cstrike_downloads\\maps\\de_b.bsp") + "\n"));
    EXPECT_THAT(console.stdoutText, HasSubstr("ссылка: " + shown(other + "\\cstrike\\maps\\de_a.bsp") + " (10 байт) из " +
                                              shown(steam + "\\cstrike\\maps\\de_a.bsp") + "\n"));
    // One of the two links: de_a.bsp comes from cstrike and is not counted.
    EXPECT_THAT(console.stdoutText, HasSubstr("  взято из cstrike_downloads:       1\n"));

    CapturingConsole jsonConsole;
    ASSERT_EQ(machine.run({"--dry-run", "--json", "--with-downloads", other, steam}, jsonConsole), 0);
    // These paths skip shown(), so backslashes are expected on every platform.
    EXPECT_THAT(jsonConsole.stdoutText,
                HasSubstr("{\"action\":\"link\",\"path\":\"" + json(other) + "\\\\cstrike\\\\maps\\\\de_b.bsp\",\"size\":10,"
                          "\"from\":\"" + json(steam) + "\\\\cstrike_downloads\\\\maps\\\\de_b.bsp\"}"));
    EXPECT_THAT(jsonConsole.stdoutText, HasSubstr("\"linksFromDownloads\":1,\"failures\":0}"));

    // Without the option, nothing comes from the downloads, and no action names its source.
    CapturingConsole without;
    ASSERT_EQ(machine.run({"--dry-run", "--json", other, steam}, without), 0);
    // The name must not appear at all, neither as a link nor as a skipped file.
    EXPECT_THAT(without.stdoutText, ::testing::Not(HasSubstr("de_b.bsp")));
    EXPECT_THAT(without.stdoutText, ::testing::Not(HasSubstr("\"from\"")));
    // The counter is printed even at zero; the comma makes sure the whole number is matched.
    EXPECT_THAT(without.stdoutText, HasSubstr("\"linksFromDownloads\":0,"));
}

}  // namespace
}  // namespace tandemir::cli
