// The command-line tool: arguments, exit codes, where each message goes, and the summary.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/Cli.h"
#include "cli/JsonReport.h"
#include "engine/game/Detach.h"
#include "cli/Progress.h"
#include "support/FixedPrograms.h"
#include "support/FixedRights.h"
#include "support/MemoryFileSystem.h"
#include "support/MemoryRegistry.h"

namespace tandemir::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Paths as a person reads them on this platform.
std::string shown(std::string path) {
#ifndef _WIN32
    // The tests name folders with backslashes on either platform, and people-facing text shows
    // slashes outside Windows. Expectations on text go through this function. Path fields in the
    // JSON keep the backslashes, so their expectations do not.
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

// Keeps the two streams apart, so that a test can tell a message sent to the wrong one. It poses
// as a redirected stderr unless a test sets terminal, which keeps the progress bar out of the
// captured text.
class CapturingConsole final : public Console {
public:
    void out(std::string_view text) override { stdoutText += text; }
    void err(std::string_view text) override { stderrText += text; }
    bool errIsTerminal() const override { return terminal; }
    std::string stdoutText;
    std::string stderrText;
    bool terminal = false;
};

// One command line with its exit code and a fragment of each stream. The name becomes part of the
// test's name, so it must be unique in the table and hold only characters GoogleTest accepts
// there.
struct CliCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string inStdout;  // "" = stdout stays empty
    std::string inStderr;  // "" = stderr stays empty
};

class CliRuns : public ::testing::TestWithParam<CliCase> {};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of CliCase.
// Without it a failure would print the raw bytes of the struct instead of the case's name.
void PrintTo(const CliCase& c, std::ostream* out) { *out << c.name; }

TEST_P(CliRuns, ExitCodeAndMessages) {
    // Each case gets a new file system, so a run that links files leaves nothing behind for the
    // next one. The two maps are both 4 bytes long but differ in content, which separates a
    // comparison by size from one by bytes. The third game has no map at all and can only receive
    // a link.
    MemoryFileSystem fs;
    fs.addFile("M:\\cs1\\cstrike\\maps\\de_dust.bsp", "dust");
    fs.addFile("M:\\cs2\\cstrike\\maps\\de_dust.bsp", "DUST");
    fs.addFolder("M:\\cs3\\cstrike");
    CapturingConsole console;
    CliEnvironment env{fs, console};
    EXPECT_EQ(runCli(GetParam().arguments, env), GetParam().exitCode);
    // An empty expectation is a strict one: the stream must hold nothing. HasSubstr("") would
    // match any text, so without this branch a message on the wrong stream would pass unnoticed.
    if (GetParam().inStdout.empty()) EXPECT_THAT(console.stdoutText, IsEmpty());
    else EXPECT_THAT(console.stdoutText, HasSubstr(GetParam().inStdout));
    if (GetParam().inStderr.empty()) EXPECT_THAT(console.stderrText, IsEmpty());
    else EXPECT_THAT(console.stderrText, HasSubstr(GetParam().inStderr));
}

// Exit code 0 is a finished run, 1 a refusal over the folders given, and 2 a command line that
// cannot be used; 3, failed operations, is tested further down. With --size-only and three
// folders, one map replaces the other and the third game gets a link, hence linksMade 1 and
// filesReplaced 1. Without it the differing maps both stay. The runs of spaces in the summary
// lines are part of the expected text, so a change in column width breaks these cases.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliRuns,
    ::testing::Values(
        // The two maps have one size and other bytes: compared by default, both kept, told once.
        CliCase{"Completed", {"M:\\cs1", "M:\\cs2", "M:\\cs3"}, 0, "  оставлено (иное содержимое):      1\n", ""},
        CliCase{"SizeOnlyKeepsTheOldRule", {"--size-only", "M:\\cs1", "M:\\cs2", "M:\\cs3"}, 0,
                "  заменено копий ссылками:          1\n", ""},
        CliCase{"SizeOnlyOrVerifyContent", {"--size-only", "--verify-content", "M:\\cs1", "M:\\cs2"}, 2, "",
                "--size-only и --verify-content вместе не указываются"},
        CliCase{"SizeOnlyIsNoDetach", {"--detach", "--size-only", "M:\\cs1"}, 2, "", "не указываются с --detach"},
        CliCase{"HelpDocumentsSizeOnly", {"--help"}, 0, "--size-only", ""},
        CliCase{"ZtmpOption", {"--delete-ztmp", "M:\\cs1", "M:\\cs2"}, 0, "удалено файлов .ztmp:             0", ""},
        CliCase{"OneFolder", {"M:\\cs1"}, 1, "", "Должно быть выбрано не менее 2-х папок!"},
        CliCase{"MissingFolderNamesItsSlot", {"M:\\cs1", "M:\\cs2", "M:\\nope"}, 1, "", "Папка №3 не существует"},
        CliCase{"SameFolderTwice", {"M:\\cs1", "M:\\cs1"}, 1, "", "У Вас определены 2 одинаковые папки!"},
        CliCase{"NestedFolders", {"M:\\cs1", "M:\\cs2", "M:\\cs1\\cstrike"}, 1, "", "Папка №3 находится внутри папки №1!"},
        CliCase{"NoFolders", {}, 2, "", "Использование: tandemir-cli"},
        CliCase{"TenFolders", std::vector<std::string>(10, "M:\\cs1"), 2, "", "не более 9 папок"},
        CliCase{"UnknownOption", {"--fast", "M:\\cs1", "M:\\cs2"}, 2, "", "неизвестный параметр: --fast"},
        CliCase{"Help", {"--help"}, 0, "--delete-ztmp", ""},
        CliCase{"HelpNamesEveryExitCode", {"--help"}, 0, "3 — работа выполнена, но часть операций не удалась", ""},
        CliCase{"Version", {"--version"}, 0, "tandemir-cli ", ""},
        CliCase{"DashDashEndsOptions", {"--", "M:\\cs1", "M:\\cs2"}, 0, "Готово!", ""},
        CliCase{"DryRunListsEachAction", {"--dry-run", "--size-only", "M:\\cs1", "M:\\cs2", "M:\\cs3"}, 0,
                "замена копии ссылкой: " + shown("M:\\cs1\\cstrike\\maps\\de_dust.bsp") + " (4 байта) ← файл из папки №2\n", ""},
        CliCase{"DryRunSaysNothingChanged", {"--dry-run", "M:\\cs1", "M:\\cs2"}, 0, "Пробный запуск: ничего не изменено", ""},
        CliCase{"JsonSummary", {"--json", "--size-only", "M:\\cs1", "M:\\cs2", "M:\\cs3"}, 0,
                "{\"dryRun\":false,\"outcome\":\"completed\",\"message\":\"Готово!\",\"summary\":{\"linksMade\":1,"
                "\"filesReplaced\":1,", ""},
        CliCase{"JsonDryRunActions", {"--json", "--dry-run", "--size-only", "M:\\cs1", "M:\\cs2"}, 0,
                "{\"action\":\"replace\",\"path\":\"M:\\\\cs1\\\\cstrike\\\\maps\\\\de_dust.bsp\",\"size\":4}", ""},
        // A refusal still prints an object, and the message on stderr as without --json.
        CliCase{"JsonRefused", {"--json", "M:\\cs1"}, 1,
                "{\"dryRun\":false,\"outcome\":\"refused\",\"message\":\"Должно быть выбрано не менее 2-х папок!\"}\n",
                "Должно быть выбрано не менее 2-х папок!"},
        CliCase{"JsonDryRunRefused", {"--json", "--dry-run", "M:\\cs1", "M:\\cs1"}, 1,
                "{\"dryRun\":true,\"actions\":[],\"outcome\":\"refused\"", "У Вас определены 2 одинаковые папки!"},
        CliCase{"HelpDocumentsJson", {"--help"}, 0, "\"summary\": {\"linksMade\"", ""},
        CliCase{"OperationCounts", {"--stats-ops", "M:\\cs1", "M:\\cs2"}, 0, "Готово!", "tandemir-ops: list-calls="},
        // The two maps have one size and other bytes: the guard keeps both; the pair met in each pass
        // is one pair.
        CliCase{"VerifyContentKeepsOtherBytes", {"--verify-content", "M:\\cs1", "M:\\cs2", "M:\\cs3"}, 0,
                "  заменено копий ссылками:          0\n", ""},
        CliCase{"VerifyContentCountsWhatItKept", {"--verify-content", "M:\\cs1", "M:\\cs2"}, 0,
                "  оставлено (иное содержимое):      1\n", ""},
        CliCase{"VerifyContentInTheDryRun", {"--dry-run", "--verify-content", "M:\\cs1", "M:\\cs2"}, 0,
                "оставлен (иное содержимое): " + shown("M:\\cs1\\cstrike\\maps\\de_dust.bsp") + " (4 байта) ≠ файл из папки №2\n", ""},
        CliCase{"ARunNamesEachPairItKept", {"M:\\cs1", "M:\\cs2"}, 0,
                "оставлен (иное содержимое): " + shown("M:\\cs1\\cstrike\\maps\\de_dust.bsp") + " (4 байта) ≠ файл из папки №2\n", ""},
        CliCase{"VerifyContentInJson", {"--json", "--verify-content", "M:\\cs1", "M:\\cs2"}, 0,
                "\"filesReplaced\":0,\"keptOtherSize\":0,\"keptOtherContent\":1,", ""},
        CliCase{"VerifyContentInJsonActions", {"--json", "--dry-run", "--verify-content", "M:\\cs1", "M:\\cs2"}, 0,
                "{\"action\":\"keep-other-content\",\"path\":\"M:\\\\cs1\\\\cstrike\\\\maps\\\\de_dust.bsp\",\"size\":4}", ""},
        CliCase{"HelpDocumentsVerifyContent", {"--help"}, 0, "--verify-content", ""},
        CliCase{"DetachTakesOneFolder", {"--detach", "M:\\cs1", "M:\\cs2"}, 2, "", "с --detach указывается ровно одна папка"},
        CliCase{"DetachIsNoRun", {"--detach", "--delete-ztmp", "M:\\cs1"}, 2, "", "не указываются с --detach"},
        CliCase{"DetachOrReport", {"--detach", "--report", "M:\\cs1"}, 2, "", "--detach и --report вместе"},
        CliCase{"ReportChangesNothing", {"--report", "--dry-run", "M:\\cs1"}, 2, "", "--report ничего не меняет"},
        CliCase{"DetachMissingFolder", {"--detach", "M:\\nope"}, 1, "", "Папка игры не существует!"},
        CliCase{"DetachNothingShared", {"--detach", "M:\\cs1"}, 0, "  скопировано файлов:               0\n", ""},
        CliCase{"ReportMissingFolderNamesIt", {"--report", "M:\\cs1", "M:\\nope"}, 1, "", "Папка №2 не существует"},
        CliCase{"ReportSameFolderTwice", {"--report", "M:\\cs1", "M:\\cs1"}, 1, "", "У Вас определены 2 одинаковые папки!"},
        CliCase{"ReportOfOneFolder", {"--report", "M:\\cs1"}, 0, "  сэкономлено ссылками:             0 байт\n", ""},
        CliCase{"ReportJson", {"--json", "--report", "M:\\cs1", "M:\\cs2"}, 0,
                "{\"report\":{\"apparentBytes\":8,\"diskBytes\":8,\"savedBytes\":0,\"folders\":[{\"folder\":"
                "\"M:\\\\cs1\",\"sharedFiles\":0,\"sharedBytes\":0,\"ownFiles\":1,\"ownBytes\":4},", ""},
        CliCase{"HelpDocumentsDetachAndReport", {"--help"}, 0, "{\"report\": {\"apparentBytes\": N", ""}),
    [](const ::testing::TestParamInfo<CliCase>& param) { return std::string(param.param.name); });

// One game of two that share a map: what --detach says, in each form, and a disk too full for it.
TEST(CliDetach, SaysWhatItCopiedOrWouldCopyOrWhyNot) {
    // The members are filled by position in the table. running comes last and has a default, so
    // the rows where no program runs can leave it out.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::uint64_t freeSpace;
        int exitCode;
        std::string inStdout, inStderr;
        std::vector<Path> running = {};
    };
    // The shared map is 4 bytes, so 100 free bytes are enough and 3 are refused with both numbers
    // in the message. A running game blocks the detach when its hl.exe lies in the folder being
    // detached; the same program in the other game's folder does not. Both refusals leave stdout
    // empty.
    const Case cases[] = {
        {"Text", {"--detach", "M:\\cs2"}, 100, 0, "  скопировано файлов:               1\n  скопировано:                      4 байта\n", ""},
        {"DryRun", {"--detach", "--dry-run", "M:\\cs2"}, 100, 0,
         "копия: " + shown("M:\\cs2\\cstrike\\maps\\de_dust.bsp") + " (4 байта)\n", ""},
        {"Json", {"--json", "--detach", "M:\\cs2"}, 100, 0,
         "\"summary\":{\"filesCopied\":1,\"bytesCopied\":4,\"filesToCopy\":1,\"bytesNeeded\":4,\"freeBytes\":100,", ""},
        {"JsonDryRun", {"--json", "--dry-run", "--detach", "M:\\cs2"}, 100, 0,
         "{\"dryRun\":true,\"actions\":[\n{\"action\":\"copy\",\"path\":\"M:\\\\cs2\\\\cstrike\\\\maps\\\\de_dust.bsp\",\"size\":4}\n],", ""},
        {"DiskFull", {"--detach", "M:\\cs2"}, 3, 1, "", notEnoughSpaceMessage(4, 3)},
        {"GameRunning", {"--detach", "M:\\cs2"}, 100, 1, "", detachGameRunningMessage(), {"M:\\cs2\\hl.exe"}},
        {"OtherGameRunning", {"--detach", "M:\\cs2"}, 100, 0, "  скопировано файлов:               1\n", "",
         {"M:\\cs1\\hl.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem fs;
        fs.addFile("M:\\cs1\\cstrike\\maps\\de_dust.bsp", "dust");
        fs.addFolder("M:\\cs2\\cstrike\\maps");
        // The new name comes first and the existing file second. After this both games hold one
        // file under two names, which is what gives --detach something to copy. Were the link not
        // made, the counts below would be 0 and the failures misleading, so the case stops here.
        ASSERT_TRUE(fs.createHardLink("M:\\cs2\\cstrike\\maps\\de_dust.bsp", "M:\\cs1\\cstrike\\maps\\de_dust.bsp").ok());
        fs.setFreeSpace(c.freeSpace);
        CapturingConsole console;
        // The environment keeps a pointer to this object, so it is declared where it outlives the
        // call to runCli.
        testing::FixedPrograms programs;
        programs.files = c.running;
        CliEnvironment env{fs, console};
        env.runningPrograms = &programs;
        EXPECT_EQ(runCli(c.arguments, env), c.exitCode);
        if (c.inStdout.empty()) EXPECT_THAT(console.stdoutText, IsEmpty());
        else EXPECT_THAT(console.stdoutText, HasSubstr(c.inStdout));
        if (c.inStderr.empty()) EXPECT_THAT(console.stderrText, IsEmpty());
        else EXPECT_THAT(console.stderrText, HasSubstr(c.inStderr));
    }
}

// A run that went to the end with failures says so by its exit code, and names each failure with
// the system's own words, in text and in JSON.
TEST(CliOutput, FailuresGiveExitCode3AndAreListedWithTheSystemsText) {
    // The code and its text differ between systems, so the test asks for the ones the injected
    // failure will carry instead of writing them out.
    const int injectedCode = FsStatus::failure(FsStatus::Kind::Other).nativeError;
    const std::string systemText = systemErrorText(injectedCode);
    // An empty text would let the expectations below pass without any system message in the
    // output.
    ASSERT_FALSE(systemText.empty());
    // "text" is not an option: it stands for a run without one and is never passed to the tool.
    for (const std::string format : {"text", "--json", "--dry-run"}) {
        SCOPED_TRACE(format);
        const bool dryRun = format == "--dry-run";
        MemoryFileSystem fs;
        // Twelve files make twelve failures, two more than the text output lists one by one.
        for (int i = 0; i < 12; ++i) fs.addFile("M:\\cs1\\cstrike\\maps\\m" + std::to_string(i) + ".bsp", "x");
        fs.addFolder("M:\\cs2\\cstrike\\maps");
        // A dry run links nothing; a source it cannot read it reports all the same.
        if (dryRun) fs.setListingDetail(MemoryFileSystem::ListingDetail::NameOnly);
        // The failure is placed where each kind of run meets it: a dry run at identifying the
        // source in the first folder, a real run at creating the link in the second. That is why
        // the expected path below changes folder with the format.
        for (int i = 0; i < 12; ++i) {
            const std::string name = "\\cstrike\\maps\\m" + std::to_string(i) + ".bsp";
            if (dryRun) fs.failOn(FsOp::Identify, "M:\\cs1" + name);
            else fs.failOn(FsOp::Link, "M:\\cs2" + name);
        }
        CapturingConsole console;
        CliEnvironment env{fs, console};
        std::vector<std::string> arguments{"M:\\cs1", "M:\\cs2"};
        if (format != "text") arguments.insert(arguments.begin(), format);
        // A dry run with failures also ends with 3, although it changed nothing.
        EXPECT_EQ(runCli(arguments, env), 3);
        if (format == "--json") {
            // The closing brace pins failures as the last field of the summary. The count covers
            // all twelve.
            EXPECT_THAT(console.stdoutText, HasSubstr("\"failures\":12},"));
            EXPECT_THAT(console.stdoutText,
                        HasSubstr("{\"op\":\"link\",\"path\":\"M:\\\\cs2\\\\cstrike\\\\maps\\\\m0.bsp\",\"code\":" +
                                  std::to_string(injectedCode) + ",\"message\":" + jsonString(systemText) + "}"));
            // The expectations that follow are on the text form, which a JSON run does not print.
            continue;
        }
        EXPECT_THAT(console.stdoutText, HasSubstr("ошибок:                           12"));
        // Russian operation names in the text; the JSON above keeps its keys.
        const std::string first = dryRun ? "проверка файла: " + shown("M:\\cs1\\cstrike\\maps\\m0.bsp")
                                         : "создание ссылки: " + shown("M:\\cs2\\cstrike\\maps\\m0.bsp") +
                                               " ← файл из папки №1";
        // The line gives the operation in Russian, the path, the source where there is one, and
        // then the code with the system's text in brackets. It goes to stderr, while the total
        // above is part of the summary on stdout.
        EXPECT_THAT(console.stderrText, HasSubstr("ошибка: " + first + " (код " + std::to_string(injectedCode) + ": " +
                                                  systemText + ")\n"));
        // Ten failures are listed and the rest are counted: 12 - 10 = 2, with the noun in the form
        // that 2 takes.
        EXPECT_THAT(console.stderrText, HasSubstr("…и ещё 2 ошибки\n"));
    }
}

// A file the guard cannot read through is left alone and named as a failed read, with exit code 3.
TEST(CliOutput, AnUnreadableFileIsAFailedRead) {
    const int injectedCode = FsStatus::failure(FsStatus::Kind::Other).nativeError;
    for (const std::string format : {"text", "--json"}) {
        SCOPED_TRACE(format);
        MemoryFileSystem fs;
        // The two maps hold the same bytes, so a comparison that could finish would replace one by
        // a link. The failed read is thus the only thing that keeps them apart.
        fs.addFile("M:\\cs1\\cstrike\\maps\\de_dust.bsp", "dust");
        fs.addFile("M:\\cs2\\cstrike\\maps\\de_dust.bsp", "dust");
        fs.failReadingAt("M:\\cs1\\cstrike\\maps\\de_dust.bsp", 2);
        CapturingConsole console;
        CliEnvironment env{fs, console};
        std::vector<std::string> arguments{"--verify-content", "M:\\cs1", "M:\\cs2"};
        if (format != "text") arguments.insert(arguments.begin(), format);
        EXPECT_EQ(runCli(arguments, env), 3);
        EXPECT_EQ(*fs.contents("M:\\cs1\\cstrike\\maps\\de_dust.bsp"), "dust");
        // Two names of one file would share an index. Different indexes show that no link was
        // made, which equal contents alone could not show.
        EXPECT_NE(fs.identify("M:\\cs1\\cstrike\\maps\\de_dust.bsp", nullptr)->index,
                  fs.identify("M:\\cs2\\cstrike\\maps\\de_dust.bsp", nullptr)->index);
        if (format == "--json") {
            EXPECT_THAT(console.stdoutText,
                        HasSubstr("{\"op\":\"read\",\"path\":\"M:\\\\cs1\\\\cstrike\\\\maps\\\\de_dust.bsp\",\"code\":" +
                                  std::to_string(injectedCode) + ","));
        } else {
            // The check stops after the code and colon, since the system's text that follows is
            // covered by the previous test.
            EXPECT_THAT(console.stderrText, HasSubstr("ошибка: чтение файла: " + shown("M:\\cs1\\cstrike\\maps\\de_dust.bsp") +
                                                      " (код " + std::to_string(injectedCode) + ": "));
        }
    }
}

// A folder that another run holds refuses this one, with the same message the window shows.
TEST(CliOutput, FolderHeldByAnotherRunIsRefused) {
    // The dry run is here because it too must respect the hold, though it would write nothing
    // itself.
    for (const char* format : {"--dry-run", "--json"}) {
        SCOPED_TRACE(format);
        MemoryFileSystem fs;
        fs.addFile("M:\\cs1\\cstrike\\maps\\a.bsp", "a");
        fs.addFolder("M:\\cs2");
        fs.lockFromAnotherProcess("M:\\cs2");
        CapturingConsole console;
        CliEnvironment env{fs, console};
        // A held folder is a refusal, exit code 1, and not a run with failures. The message counts
        // folders from 1 in the order given, so the second argument is №2.
        EXPECT_EQ(runCli({format, "M:\\cs1", "M:\\cs2"}, env), 1);
        EXPECT_THAT(console.stderrText, HasSubstr("Папка №2 сейчас занята другим запуском Тандемира!\n"));
        // The first game's map would have been linked here, so its absence shows that the refusal
        // came before any work. The --json pass is the one that proves it, as a dry run would not
        // link anyway.
        EXPECT_FALSE(fs.fileExists("M:\\cs2\\cstrike\\maps\\a.bsp"));
    }
}

// Where a backslash is part of a name, a path holding one cannot be handed to the engine.
TEST(CliOutput, BackslashInAFolderIsBadUsageWhereItBelongsToTheName) {
    // The flag is passed in by the test, so both readings of a backslash are covered on either
    // platform.
    struct Case {
        bool backslashIsNameCharacter;
        std::vector<std::string> arguments;
        int exitCode;
    };
    // The second path in the first row is refused with code 2, the code for bad usage, because its
    // backslash would belong to the name. The same flag does not disturb plain slashes or --help.
    // In the last row the backslash is a separator, and the same kind of path is accepted.
    const Case cases[] = {
        {true, {"/games/cs1", "/games/c\\s2"}, 2},
        {true, {"/games/cs1", "/games/cs2"}, 0},
        {true, {"--help"}, 0},
        {false, {"M:\\games\\cs1", "M:\\games\\c\\s2"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        MemoryFileSystem fs;
        // The folders of all the rows exist, so the refused row cannot fail merely because its
        // folder is missing.
        for (const char* folder : {"/games/cs1", "/games/cs2", "M:\\games\\cs1", "M:\\games\\c\\s2"}) fs.addFolder(folder);
        CapturingConsole console;
        CliEnvironment env{fs, console};
        env.backslashIsNameCharacter = c.backslashIsNameCharacter;
        EXPECT_EQ(runCli(c.arguments, env), c.exitCode) << console.stderrText;
        if (c.exitCode == 2) {
            // The message is followed by the path as it was typed and then by the usage text.
            // Nothing goes to stdout, so a script reading it gets no partial report.
            EXPECT_THAT(console.stderrText, HasSubstr("tandemir-cli: папку с обратной косой чертой (\\) в пути указать "
                                                      "нельзя"));
            EXPECT_THAT(console.stderrText, HasSubstr("/games/c\\s2\n"));
            EXPECT_THAT(console.stderrText, HasSubstr("Использование:"));
            EXPECT_THAT(console.stdoutText, IsEmpty());
        }
    }
}

TEST(CliOutput, ProgressBarOnlyOnATerminal) {
    // The same run is made twice, and the console's answer about the terminal is the one
    // difference between them.
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal);
        MemoryFileSystem fs;
        fs.addFile("M:\\cs1\\cstrike\\maps\\a.bsp", "a");
        fs.addFolder("M:\\cs2\\cstrike");
        CapturingConsole console;
        console.terminal = terminal;
        CliEnvironment env{fs, console};
        EXPECT_EQ(runCli({"M:\\cs1", "M:\\cs2"}, env), 0);
        // The bar is looked for in its final state, with both numbers equal and a path after them.
        // Without a terminal even a single closing bracket is refused, which catches a bar in any
        // state, not just the last.
        if (terminal) EXPECT_THAT(console.stderrText, HasSubstr("] 14/14 " + shown("M:\\cs1\\cstrike")));
        else EXPECT_THAT(console.stderrText, Not(HasSubstr("]")));
    }
}

TEST(CliOutput, DryRunChangesNothing) {
    // The first pass gives --dry-run twice, which must do no harm; the second combines it with
    // --json.
    for (const char* format : {"--dry-run", "--json"}) {
        SCOPED_TRACE(format);
        // The folders leave the run something to do: a map that differs from its namesake, a .ztmp
        // file to delete and a third game with no maps. An unchanged snapshot would prove little
        // if there were no work.
        MemoryFileSystem fs;
        fs.addFile("M:\\cs1\\cstrike\\maps\\a.bsp", "a");
        fs.addFile("M:\\cs1\\cstrike\\maps\\b.ztmp", "b", true);
        fs.addFile("M:\\cs2\\cstrike\\maps\\a.bsp", "A");
        fs.addFolder("M:\\cs3\\cstrike");
        // Taken from the root of the drive, so a file created outside the three games would show
        // up too.
        auto before = fs.snapshot("M:\\");
        CapturingConsole console;
        CliEnvironment env{fs, console};
        EXPECT_EQ(runCli({"--dry-run", format, "--delete-ztmp", "M:\\cs1", "M:\\cs2", "M:\\cs3"}, env), 0);
        EXPECT_THAT(console.stdoutText, HasSubstr("b.ztmp"));  // its deletion is listed, not made
        EXPECT_EQ(fs.snapshot("M:\\"), before);
    }
}

// Scripts get valid JSON whatever a name holds: quotes, backslashes, control characters, and bytes
// that are not UTF-8, which become U+FFFD.
TEST(CliOutput, JsonEscapesEveryPath) {
    MemoryFileSystem fs;
    // The byte 0xFF can never occur in UTF-8. 0xC3 opens a two-byte letter, but 0x28, an opening
    // bracket, cannot continue it. Each of the two bad bytes is replaced by itself, and the
    // bracket must survive.
    fs.addFile(std::string("M:\\cs1\\cstrike\\maps\\q\"t\tn\nc\x01") + "\xff\xc3\x28" + "ы.bsp", "x");
    fs.addFolder("M:\\cs2\\cstrike");
    CapturingConsole console;
    CliEnvironment env{fs, console};
    EXPECT_EQ(runCli({"--dry-run", "--json", "M:\\cs1", "M:\\cs2"}, env), 0);
    EXPECT_THAT(console.stdoutText,
                HasSubstr("\"path\":\"M:\\\\cs2\\\\cstrike\\\\maps\\\\q\\\"t\\tn\\nc\\u0001"
                          "\xEF\xBF\xBD\xEF\xBF\xBD(ы.bsp\""));
}

TEST(CliOutput, FoldersAreMadeAbsoluteBeforeTheChecks) {
    MemoryFileSystem fs;
    fs.addFolder("M:\\games\\cs1");
    fs.addFolder("M:\\games\\cs2");
    CapturingConsole console;
    // The third member turns a folder as typed into an absolute path. The file system holds just
    // the absolute names, so the exit code 0 below is reached only if the conversion comes before
    // the folders are looked for.
    CliEnvironment env{fs, console, [](const std::string& folder) { return "M:\\games\\" + folder; }};
    EXPECT_EQ(runCli({"cs1", "cs2"}, env), 0);
}

// --output writes the report, text or JSON, to a file as UTF-8 bytes, the failures and refusals of a
// text report included, and says on stderr where; stdout stays empty. A text report takes this
// platform's form of a text file; JSON is written as it is. A file that cannot be written stops the
// tool before the run.
TEST(CliOutput, ReportGoesToTheOutputFileAsUtf8) {
    // The report goes to the real disk, unlike the games, which live in memory. Leftovers of an
    // interrupted run are removed first, so that an old report cannot satisfy the checks.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tandemir-cli-output-test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto report = folder / u8"отчёт.txt";
    // In C++20 u8string gives char8_t characters, which do not convert to std::string by
    // themselves. The bytes are copied over one by one, and the Russian name reaches the tool as
    // UTF-8.
    const auto reportText = report.u8string();
    const std::string reportPath(reportText.begin(), reportText.end());
    struct Case {
        const char* what;
        std::vector<std::string> options;
        int exitCode;
        std::vector<std::string> inFile;
    };
    // The first two rows have no folders of their own and get them inside the loop; the others
    // carry theirs. Both ways of giving the path appear, as a separate argument and after an
    // equals sign. In "refused" the double dash ends the options before the folder.
    const Case cases[] = {
        {"text", {"--output", reportPath}, 3,
         {"Готово!\n", "  оставлено (иное содержимое):      1\n", "ошибка: создание ссылки: "}},
        {"json", {"--json", "--output=" + reportPath}, 3,
         {"{\"dryRun\":false,\"outcome\":\"completed\",\"message\":\"Готово!\"", "\"op\":\"link\""}},
        {"refused", {"--output", reportPath, "--", "M:\\cs1"}, 1, {"Должно быть выбрано не менее 2-х папок!\n"}},
        {"report refused", {"--report", "--output", reportPath, "M:\\nope"}, 1, {"Папка №1 не существует\n"}},
        {"detach", {"--detach", "--output", reportPath, "M:\\cs2"}, 0, {"  скопировано файлов:               0\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFileSystem fs;
        fs.addFile("M:\\cs1\\cstrike\\maps\\de_dust.bsp", "dust");
        fs.addFile("M:\\cs2\\cstrike\\maps\\de_dust.bsp", "DUST");
        fs.addFile("M:\\cs1\\cstrike\\maps\\held.bsp", "h");
        fs.addFolder("M:\\cs2\\cstrike\\maps");
        // This single failed link gives the first two rows exit code 3 and puts an error line into
        // their reports. The other rows never come to link the file.
        fs.failOn(FsOp::Link, "M:\\cs2\\cstrike\\maps\\held.bsp");
        CapturingConsole console;
        CliEnvironment env{fs, console};
        std::vector<std::string> arguments = c.options;
        const std::string what = c.what;
        // These rows need both games. The remaining ones would change their meaning if more
        // folders were added: one folder is what "refused" is about, and --detach takes exactly
        // one.
        if (what == "text" || what == "json") arguments.insert(arguments.end(), {"M:\\cs1", "M:\\cs2"});
        EXPECT_EQ(runCli(arguments, env), c.exitCode);
        EXPECT_THAT(console.stdoutText, IsEmpty());
        // The note about the file is expected for refusals as well, because the report then holds
        // the refusal's message.
        EXPECT_THAT(console.stderrText, HasSubstr("Отчёт записан в файл " + reportPath + "\n"));
        // Opened as binary, since text mode on Windows would turn CR LF into LF while reading and
        // hide the very bytes checked below.
        std::ifstream in(report, std::ios::binary);
        std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
#ifdef _WIN32
        const bool text = what != "json";
        // Notepad and PowerShell 5.1 read a file without a BOM in the ANSI code page, and older
        // Notepad shows LF alone as one long line.
        EXPECT_EQ(written.starts_with("\xEF\xBB\xBF"), text);
        // Line feeds are counted once alone and once as part of CR LF. Equal counts mean that no
        // line ends in a bare LF. In JSON no CR LF may appear at all.
        const std::size_t lineEnds = std::count(written.begin(), written.end(), '\n');
        std::size_t crlf = 0;
        for (std::size_t at = written.find("\r\n"); at != std::string::npos; at = written.find("\r\n", at + 2)) ++crlf;
        EXPECT_EQ(crlf, text ? lineEnds : 0);
        // The carriage returns have been checked by now. Dropping them lets one set of
        // expectations, written with plain line feeds, serve both platforms.
        std::erase(written, '\r');
#else
        EXPECT_FALSE(written.starts_with("\xEF\xBB\xBF"));
        EXPECT_EQ(written.find('\r'), std::string::npos);
#endif
        for (const auto& part : c.inFile) EXPECT_THAT(written, HasSubstr(part));
    }

    // A folder that does not exist, and a folder where the file was to be.
    for (const std::filesystem::path& unwritable : {folder / u8"нет такой папки" / u8"отчёт.txt", folder}) {
        MemoryFileSystem fs;
        fs.addFile("M:\\cs1\\cstrike\\maps\\de_dust.bsp", "dust");
        fs.addFolder("M:\\cs2\\cstrike");
        // The first game has a map that the second lacks, so a run that went ahead despite the bad
        // path would change this snapshot.
        const auto before = fs.snapshot("M:");
        CapturingConsole console;
        CliEnvironment env{fs, console};
        const auto text = unwritable.u8string();
        // Exit code 2 puts a report file that cannot be opened among the errors of usage, and the
        // usage text follows the message.
        EXPECT_EQ(runCli({"--output", std::string(text.begin(), text.end()), "M:\\cs1", "M:\\cs2"}, env), 2);
        EXPECT_THAT(console.stderrText, HasSubstr("tandemir-cli: не удаётся записать отчёт в файл "));
        EXPECT_THAT(console.stderrText, HasSubstr("Использование: tandemir-cli"));
        EXPECT_EQ(fs.snapshot("M:"), before) << "nothing changed";
    }
    CapturingConsole console;
    MemoryFileSystem fs;
    // This file system is empty. Had the folders been checked first, the result would be a refusal
    // with code 1, so the 2 below shows that the missing file name is noticed earlier.
    CliEnvironment env{fs, console};
    EXPECT_EQ(runCli({"M:\\cs1", "M:\\cs2", "--output"}, env), 2);
    EXPECT_THAT(console.stderrText, Not(HasSubstr("Отчёт записан")));
    EXPECT_THAT(console.stderrText, HasSubstr("после --output не указан файл"));
    // The checks above are EXPECT and not ASSERT, so a failed one does not skip this removal.
    std::filesystem::remove_all(folder);
}

// Each form of a text file, on either platform: the mark once at the start, every line end as CR LF
// (one already written so, or split between two writes, not doubled); JSON untouched by either.
TEST(CliOutput, TextReportFileTakesTheFormItIsGiven) {
    // Collects what is written in a string owned by the test. The string must outlive the object,
    // and can be read after the tool has let the object go.
    class StringFile final : public OutputFile {
    public:
        explicit StringFile(std::string& bytes) : bytes_(bytes) {}
        bool write(std::string_view text) override {
            bytes_ += text;
            return true;
        }
        int nativeError() const override { return 0; }

    private:
        std::string& bytes_;
    };
    std::string bytes;
    StringFile file(bytes);
    // The form is applied by a wrapper around the file, so the bytes can be checked without
    // running the tool.
    TextFormFile windows(file, {.byteOrderMark = true, .crlf = true});
    windows.write("a\nb");
    windows.write("\r");
    // The carriage return came at the end of the previous write, so the wrapper has to remember it
    // between calls: the line feed that opens this text completes the pair and gets no second one.
    // The CR LF after "c" passes as it is, and the bare line feed at the end gets its carriage
    // return.
    windows.write("\nc\r\n\n");
    // The literal is split after the mark because "a" is a hexadecimal digit and would otherwise
    // be read as part of the last escape.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" "a\r\nb\r\nc\r\n\r\n");
    // Both wrappers write through the same file into this one string, so the first result has to
    // go before the second is compared.
    bytes.clear();
    TextFormFile posix(file, {});
    posix.write("a\nb\n");
    EXPECT_EQ(bytes, "a\nb\n");

    struct Case {
        const char* what;
        std::vector<std::string> options;
        TextFileForm form;
        std::string start;  // the file's first bytes
    };
    const Case cases[] = {
        {"text as on Windows", {}, {.byteOrderMark = true, .crlf = true}, "\xEF\xBB\xBF" "Готово!\r\n"},
        {"text as on POSIX", {}, {}, "Готово!\n"},
        {"JSON is JSON either way", {"--json"}, {.byteOrderMark = true, .crlf = true}, "{\"dryRun\":false,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFileSystem fs;
        fs.addFile("M:\\cs1\\cstrike\\maps\\held.bsp", "h");
        fs.addFolder("M:\\cs2\\cstrike\\maps");
        // The failed link gives each run exit code 3 and each text report a line about the
        // failure, written after the summary's first line.
        fs.failOn(FsOp::Link, "M:\\cs2\\cstrike\\maps\\held.bsp");
        CapturingConsole console;
        CliEnvironment env{fs, console};
        std::string written;
        // Takes the place of opening a real file, so the name given to --output is ignored. The
        // string is captured by reference and declared before the call, so it is still there when
        // the tool has destroyed the file object.
        env.openOutput = [&written](const std::string&, int&) { return std::make_unique<StringFile>(written); };
        env.textFileForm = c.form;
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--output", "отчёт", "M:\\cs1", "M:\\cs2"});
        EXPECT_EQ(runCli(arguments, env), 3);
        EXPECT_TRUE(written.starts_with(c.start)) << written;
        // Carriage returns are expected when the form asks for them and the report is text. For
        // the JSON row the form asks for them too, and the result must still have none.
        const bool crlf = c.form.crlf && c.options.empty();
        EXPECT_EQ(written.find('\r') != std::string::npos, crlf) << written;
        // The failure's line is in the file too, in the same form.
        if (c.options.empty()) {
            // A failure's line closes with the bracket after the system's text, so the bracket and
            // the line end together show that this line passed through the wrapper as well.
            EXPECT_THAT(written, HasSubstr(crlf ? ")\r\n" : ")\n"));
        }
    }
}

// A run refused for rights says what would lift it, by how this tool was started; the engine's
// refusal names the folder and orders nothing, and the JSON message is that refusal alone.
TEST(CliOutput, RefusalForRightsSaysHowToGetThem) {
    for (bool administrator : {false, true}) {
        SCOPED_TRACE(administrator ? "started as administrator" : "started as a user");
        MemoryFileSystem fs;
        fs.addFile("M:\\cs1\\cstrike\\maps\\a.bsp", "a");
        fs.addFolder("M:\\cs2\\cstrike\\maps");
        testing::FixedRights rights;
        // The refused folder lies two levels below the second game, while the message is about
        // folder 2 as a whole. A check of the game's top folder alone would not find it.
        rights.denied.insert("M:\\cs2\\cstrike\\maps");
        for (const char* format : {"text", "--json"}) {
            SCOPED_TRACE(format);
            CapturingConsole console;
            CliEnvironment env{fs, console};
            env.folderRights = &rights;
            // The answer is supplied by the test, so both kinds of advice are covered whatever
            // rights the test itself runs with.
            env.runsAsAdministrator = [administrator] { return administrator; };
            std::vector<std::string> arguments{"M:\\cs1", "M:\\cs2"};
            if (std::string(format) != "text") arguments.insert(arguments.begin(), format);
            EXPECT_EQ(runCli(arguments, env), 1);
            // The whole of stderr is compared, so nothing else may be printed there, and the
            // advice stands on the same line after the refusal. This holds for --json too.
            EXPECT_EQ(console.stderrText, noRightsMessage(2) + " " + administratorAdvice(administrator) + "\n");
            EXPECT_THAT(console.stderrText, Not(HasSubstr("Запустите Тандемир")));
            EXPECT_THAT(console.stderrText, HasSubstr("tandemir-cli"));
            if (std::string(format) == "--json") {
                // The bracket directly after the message shows that the advice was not added to it
                // and that no further field follows.
                EXPECT_THAT(console.stdoutText, HasSubstr("\"message\":" + jsonString(noRightsMessage(2)) + "}"));
            }
        }
    }
#ifdef _WIN32
    EXPECT_THAT(administratorAdvice(false), HasSubstr("Командную строку или PowerShell от имени администратора"));
#endif
    EXPECT_NE(administratorAdvice(false), administratorAdvice(true)) << "no advice to start again as administrator";
}

// --find-games (what it prints, as text and as JSON, and that it changes nothing) and
// --with-downloads (where each linked file came from, in the dry run's list and in the summary).

// As a JSON string holds it.
std::string json(std::string path) {
    // Doubles the backslashes and nothing else, which is enough for the paths of these tests. It
    // is kept apart from the tool's own jsonString, so an error there cannot hide in the
    // expectation.
    std::string out;
    for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// A Steam copy with downloads on C:, a copy of its own on D:, a folder this user may not read.
struct Machine {
    MemoryFileSystem fs;
    MemoryRegistryReader registry;
    Machine() {
        fs.setIgnoreCase(true);
        // The file sizes are chosen so that a wrong sum is visible. The Steam copy has 10 bytes in
        // cstrike and 10 more in cstrike_downloads, and the second game has 3 in cstrike and 3 in
        // hl.exe. The expected figures of 10 and 3 show that just the cstrike files are counted.
        const Path steam = "C:\\Steam\\steamapps\\common\\Half-Life";
        fs.addFile(steam + "\\hl.exe", "exe");
        fs.addFile(steam + "\\cstrike\\maps\\de_a.bsp", "0123456789");
        fs.addFile(steam + "\\cstrike_downloads\\maps\\de_b.bsp", "downloaded");
        fs.addFile("D:\\Games\\CS\\hl.exe", "exe");
        fs.addFile("D:\\Games\\CS\\cstrike\\halflife.wad", "wad");
        fs.addFolder("D:\\Locked");
        // The folder exists but listing it is denied, so the search meets it and has to report it
        // as skipped instead of failing.
        fs.failOn(FsOp::List, "D:\\Locked", FsStatus::Kind::AccessDenied);
        fs.setFixedDrives({"C:\\", "D:\\"});
        // The path is stored with a forward slash, and the tests expect the game under "C:\Steam",
        // so the slash has to be converted on the way.
        registry.set(RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath", settings::MemoryValue::string("C:/Steam"));
    }
    // Each call builds a new environment over the same files and registry. A test may therefore
    // run the tool several times on one machine, and would see whatever an earlier run had
    // changed.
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
    // The exit code stays 0 although one folder could not be read: a skipped folder is part of the
    // answer, not a failure.
    ASSERT_EQ(machine.run({"--find-games"}, console), 0);
    const std::string denied = systemErrorText(FsStatus::failure(FsStatus::Kind::AccessDenied).nativeError);
    // The whole text is compared, so the order counts too: games are numbered from 1, with C:
    // before D:. The remark about --with-downloads is there because the Steam copy has a
    // cstrike_downloads folder.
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
    // The path fields keep their backslashes on either platform, while the message inside
    // "skipped" shows the path as a person reads it there. That is why json(shown()) is applied in
    // the message alone.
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
        // Exit code 2 is expected even for --dry-run and --report, which themselves change
        // nothing: the search accepts no other mode beside it. --json is a form of output and is
        // allowed, as the previous test shows.
        EXPECT_EQ(machine.run(arguments, console), 2) << arguments[1];
        EXPECT_THAT(console.stderrText, HasSubstr("--find-games ничего не меняет"));
    }
}

// The Steam copy's downloaded map goes to the other game; the dry run says from where, and so do
// the summary and the JSON.
TEST(CliWithDownloads, TellsWhereEachLinkedFileCameFrom) {
    Machine machine;
    const std::string steam = "C:\\Steam\\steamapps\\common\\Half-Life";
    const std::string other = "C:\\Games\\CS";
    // This game is not in the registry and is given to the tool as a folder. It has an empty maps
    // folder, so both of the Steam copy's maps are missing from it.
    machine.fs.addFile(other + "\\hl.exe", "exe");
    machine.fs.addFolder(other + "\\cstrike\\maps");
    CapturingConsole console;
    // The Steam copy is given second, so the sources below are named as folder 2. These are dry
    // runs, which leave the machine as it was and let the later runs start from the same state.
    ASSERT_EQ(machine.run({"--dry-run", "--with-downloads", other, steam}, console), 0);
    // With the option the line ends with the full path of the source, since the folder's number
    // alone would not tell cstrike from cstrike_downloads. The target is in cstrike all the same.
    EXPECT_THAT(console.stdoutText, HasSubstr("ссылка: " + shown(other + "\\cstrike\\maps\\de_b.bsp") +
                                              " (10 байт) ← файл из папки №2: " +
                                              shown(steam + "\\cstrike_downloads\\maps\\de_b.bsp") + "\n"));
    // The map from the ordinary folder names its source as well, so the path is printed for each
    // link and not just for the downloaded ones.
    EXPECT_THAT(console.stdoutText, HasSubstr("ссылка: " + shown(other + "\\cstrike\\maps\\de_a.bsp") +
                                              " (10 байт) ← файл из папки №2: " +
                                              shown(steam + "\\cstrike\\maps\\de_a.bsp") + "\n"));
    // Two links are planned and one of them comes from the downloads, so this line must not count
    // them together.
    EXPECT_THAT(console.stdoutText, HasSubstr("  взято из cstrike_downloads:       1\n"));

    CapturingConsole jsonConsole;
    ASSERT_EQ(machine.run({"--dry-run", "--json", "--with-downloads", other, steam}, jsonConsole), 0);
    EXPECT_THAT(jsonConsole.stdoutText,
                HasSubstr("{\"action\":\"link\",\"path\":\"" + json(other) + "\\\\cstrike\\\\maps\\\\de_b.bsp\",\"size\":10,"
                          "\"from\":\"" + json(steam) + "\\\\cstrike_downloads\\\\maps\\\\de_b.bsp\"}"));
    // The bracket fixes failures as the last field, with linksFromDownloads directly before it.
    EXPECT_THAT(jsonConsole.stdoutText, HasSubstr("\"linksFromDownloads\":1,\"failures\":0}"));

    // Without the option, nothing comes from the downloads, and no action names its source.
    CapturingConsole without;
    ASSERT_EQ(machine.run({"--dry-run", "--json", other, steam}, without), 0);
    EXPECT_THAT(without.stdoutText, Not(HasSubstr("de_b.bsp")));
    EXPECT_THAT(without.stdoutText, Not(HasSubstr("\"from\"")));
    // The field is present with 0 when the option is not given, so a script can read it without
    // first checking that it exists.
    EXPECT_THAT(without.stdoutText, HasSubstr("\"linksFromDownloads\":0,"));
}

}  // namespace
}  // namespace tandemir::cli
