// The tool's parts that have logic of their own: the progress bar's line, the summary's lines, and
// the documentation of the action table (help and README), which must name every action.
#include <fstream>
#include <set>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/Arguments.h"
#include "cli/GameWork.h"
#include "cli/JsonReport.h"
#include "cli/Progress.h"
#include "cli/TextReport.h"

namespace tandemir::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ProgressBar, FillsInProportionAndNeverOverflows) {
    struct Case {
        int position, maximum;
        const char* bar;
    };
    const Case cases[] = {
        {0, 14, "[------------------------------] 0/14 f"},
        {7, 14, "[###############---------------] 7/14 f"},
        {14, 14, "[##############################] 14/14 f"},
        {15, 14, "[##############################] 15/14 f"},  // a late step does not draw past the end
        {1, 63, "[------------------------------] 1/63 f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + "/" + std::to_string(c.maximum));
        EXPECT_EQ(ConsoleProgress::barLine(c.position, c.maximum, "f"), c.bar);
    }
    EXPECT_EQ(ConsoleProgress::barLine(3, 0, "f"), "");
}

// The bar is redrawn over itself: by escape where the console acts on them, by carriage return and
// spaces where it would show them as characters (Windows 7, the classic Windows 10 console).
TEST(ProgressBar, RedrawsWithEscapesOnlyWhereTheConsoleTakesThem) {
    class BarConsole final : public Console {
    public:
        explicit BarConsole(bool escapes) : escapes_(escapes) {}
        void out(std::string_view) override {}
        void err(std::string_view text) override { drawn.emplace_back(text); }
        bool errIsTerminal() const override { return true; }
        bool errTakesEscapes() const override { return escapes_; }
        std::vector<std::string> drawn;

    private:
        bool escapes_;
    };
    const ResourceCategory longer{"cstrike\\overviews", "*.*", false};
    const ResourceCategory shorter{"cstrike\\maps", "*.*", false};
    const std::string longLine = ConsoleProgress::barLine(0, 2, shownPath("g\\cstrike\\overviews"));
    const std::string shortLine = ConsoleProgress::barLine(0, 2, shownPath("g\\cstrike\\maps"));
    const std::size_t gap = std::string_view("overviews").size() - std::string_view("maps").size();
    for (bool escapes : {true, false}) {
        SCOPED_TRACE(escapes ? "escapes" : "plain");
        BarConsole console(escapes);
        ConsoleProgress progress(console, false, false);
        progress.setProgress(2, 0);
        progress.onCategoryStart("g", longer);
        progress.onCategoryStart("g", shorter);
        progress.showDone(RunCounts{});
        if (escapes) {
            EXPECT_EQ(console.drawn, (std::vector<std::string>{"\r" + longLine + "\x1b[K", "\r" + shortLine + "\x1b[K",
                                                               "\r\x1b[K"}));
        } else {
            EXPECT_EQ(console.drawn, (std::vector<std::string>{"\r" + longLine, "\r" + shortLine + std::string(gap, ' '),
                                                               "\r" + std::string(shortLine.size(), ' ') + "\r"}));
        }
    }
}

TEST(Summary, QuietCountersShowOnlyWhenTheyHappened) {
    RunCounts counts;
    const std::string none = summaryText(counts);
    EXPECT_THAT(none, HasSubstr("  создано ссылок:                   0\n"));
    EXPECT_THAT(none, Not(HasSubstr("убрано временных имён")));
    EXPECT_THAT(none, HasSubstr("  освобождено:                      0 байт\n"));
    counts.add(RunAction::RemoveStray);
    counts.add(RunAction::SkipTooDeep);
    const std::string some = summaryText(counts);
    EXPECT_THAT(some, HasSubstr("  убрано временных имён:            1\n"));
    EXPECT_THAT(some, HasSubstr("  пропущено слишком глубоких папок: 1\n"));
}

// Characters, not bytes, from the line's start to its value: past the label's colon and the spaces.
std::size_t valueColumn(const std::string& line) {
    std::size_t at = line.find(':');
    if (at == std::string::npos) return 0;
    at = line.find_first_not_of(' ', at + 1);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < at; ++i) characters += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    return characters;
}

// Every value of the three summaries starts in one column, whatever the label beside it: the longest
// labels ("пропущено слишком глубоких папок", "оставлено общими (только чтение)") used to push theirs
// out of it.
TEST(Summary, EveryValueStandsInOneColumn) {
    RunCounts counts;
    for (const auto& info : kRunActions) counts.add(info.action);
    counts.bytesReclaimed = 3u << 20;
    DetachResult detached;
    detached.outcome = SyncOutcome::Completed;
    detached.keptReadOnly = 1;
    detached.counts = counts;
    SpaceReport report;
    report.apparentBytes = 2000;
    report.diskBytes = 1000;
    report.folders.push_back({.folder = "M:\\cs1", .sharedFiles = 2, .sharedBytes = 2000});
    const std::string texts[] = {summaryText(counts), detachSummaryText(detached, false),
                                 detachSummaryText(detached, true), spaceReportText(report)};
    std::set<std::size_t> columns;
    for (const std::string& text : texts) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("  ")) continue;  // a folder's heading, "Всего:"
            SCOPED_TRACE(line);
            columns.insert(valueColumn(line));
            EXPECT_EQ(columns.size(), 1u);
        }
    }
}

// The tool writes sizes and counts as the window does: grouped digits, a decimal comma, the unit
// that fits, «байт» agreeing with its number.
TEST(Summary, SizesAndCountsReadAsInTheWindow) {
    const std::string nb = "\u00A0";  // the no-break space between groups of digits
    EXPECT_EQ(changeLine({RunAction::Link, "M:\\a.bsp", 1002, 0, {}}), "ссылка: " + shownPath("M:\\a.bsp") + " (1" + nb + "002 байта)");
    EXPECT_EQ(changeLine({RunAction::Replace, "M:\\a.bsp", 22, 3, {}}),
              "замена копии ссылкой: " + shownPath("M:\\a.bsp") + " (22 байта) ← файл из папки №3");
    EXPECT_EQ(changeLine({RunAction::KeepOtherContent, "M:\\a.bsp", 22, 2, {}}),
              "оставлен (иное содержимое): " + shownPath("M:\\a.bsp") + " (22 байта) ≠ файл из папки №2");
    EXPECT_EQ(changeLine({RunAction::CreateFolder, "M:\\maps", 0, 0, {}}), "новая папка: " + shownPath("M:\\maps"));
    // With the downloads, the file a name takes by its own path too.
    EXPECT_EQ(changeLine({RunAction::Link, "M:\\a.bsp", 22, 2, "M:\\cs2\\cstrike_downloads\\a.bsp"}),
              "ссылка: " + shownPath("M:\\a.bsp") + " (22 байта) ← файл из папки №2: " +
                  shownPath("M:\\cs2\\cstrike_downloads\\a.bsp"));
    RunCounts counts;
    for (int i = 0; i < 1234; ++i) counts.add(RunAction::Link);
    counts.bytesReclaimed = 82731257856;
    const std::string summary = summaryText(counts);
    EXPECT_THAT(summary, HasSubstr(" 1" + nb + "234\n"));
    EXPECT_THAT(summary, HasSubstr(" 77,05 ГБ (82" + nb + "731" + nb + "257" + nb + "856 байт)\n"));
    counts.bytesReclaimed = 600;
    EXPECT_THAT(summaryText(counts), HasSubstr(" 600 байт\n"));
    DetachResult detached;
    detached.bytesNeeded = 2560ull << 20;
    EXPECT_THAT(detachSummaryText(detached, true), HasSubstr(" 2,50 ГБ (2" + nb + "684" + nb + "354" + nb + "560 байт)\n"));
    EXPECT_EQ(notEnoughSpaceMessage(2560ull << 20, 1228ull << 20),
              "Не хватает места на диске: для отдельных копий нужно 2,50 ГБ, свободно 1,20 ГБ. Ничего не изменено.");
}

TEST(Summary, FailuresAreCutAfterTheFirstFew) {
    RunCounts counts;
    // A code no cause of ours reads on either side (Windows' device error), told with the act.
    constexpr int kCode = 1117;
    for (int i = 0; i < 4; ++i) counts.addFailure({FsOp::Link, "a\\" + std::to_string(i), kCode});
    const std::string text = failuresText(counts, 2);
    EXPECT_THAT(text, HasSubstr("ошибка: создание ссылки: " + shownPath("a\\1") + " (код 1117: " + systemErrorText(kCode) +
                                ")\n"));
    EXPECT_THAT(text, Not(HasSubstr(shownPath("a\\2"))));
    EXPECT_THAT(text, HasSubstr("…и ещё 2 ошибки\n"));
    EXPECT_EQ(failuresText(RunCounts{}, 2), "");
}

std::string readSourceFile(const char* relative) {
    std::ifstream in(std::string(TANDEMIR_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The table is the one source of the action names; the help is built from it, the README is
// written by hand and must keep up.
TEST(ActionTable, HelpAndReadmeNameEveryActionAndCounter) {
    const std::string help = helpText();
    const std::string readme = readSourceFile("README.md");
    ASSERT_FALSE(readme.empty());
    for (const auto& info : kRunActions) {
        SCOPED_TRACE(std::string(info.name));
        EXPECT_THAT(help, HasSubstr("\"" + std::string(info.name) + "\""));
        EXPECT_THAT(help, HasSubstr("\"" + std::string(info.countName) + "\""));
        EXPECT_THAT(readme, HasSubstr("`" + std::string(info.name) + "`"));
        EXPECT_THAT(readme, HasSubstr("\"" + std::string(info.countName) + "\""));
        EXPECT_THAT(jsonEnd(SyncOutcome::Completed, "", RunCounts{}),
                    HasSubstr("\"" + std::string(info.countName) + "\":0"));
    }
}

// The help is for a player: the prose above the JSON fields names no stream, slot or English key,
// and --detach's JSON keys are listed in the order the output writes them.
TEST(Help, SpeaksPlainRussianAndListsDetachKeysInOutputOrder) {
    const std::string help = helpText();
    const std::string prose = help.substr(0, help.find("Поля JSON"));
    for (const char* word : {"stdout", "stderr", "слот", "аргумент", "\""}) {
        EXPECT_THAT(prose, Not(HasSubstr(word))) << word;
    }

    // The keys as a completed --detach writes them, and as the help lists them.
    auto keysIn = [](const std::string& text) {
        std::vector<std::string> keys;
        for (std::size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 1)) {
            const std::size_t end = text.find('"', at + 1);
            keys.push_back(text.substr(at + 1, end - at - 1));
            at = end;
        }
        return keys;
    };
    DetachResult detached;
    detached.outcome = SyncOutcome::Completed;
    const std::string json = detachJsonEnd(detached);
    const std::size_t summaryAt = json.find("\"summary\":{") + 11;
    const std::vector<std::string> written = keysIn(json.substr(summaryAt, json.find('}', summaryAt) - summaryAt));
    const std::size_t listAt = help.find("JSON --detach:");
    ASSERT_NE(listAt, std::string::npos);
    const std::size_t keysAt = help.find('{', listAt);
    const std::vector<std::string> listed = keysIn(help.substr(keysAt, help.find('}', keysAt) - keysAt));
    EXPECT_EQ(listed, written);
    EXPECT_GE(written.size(), 10u);
}

// The window and the tool show the run's messages from one place; the README lists them by hand.
TEST(RunMessages, ReadmeListsEveryRefusal) {
    const std::string readme = readSourceFile("README.md");
    std::string notLockable = folderNotLockableMessage(2, 5);
    notLockable.resize(notLockable.find(": ") + 2);  // the system's text follows
    std::string cannotLink = cannotLinkMessage(1, 2, 5);
    cannotLink.resize(cannotLink.find(": ") + 2);
    for (const std::string& message :
         {folderMissingMessage(3), std::string(kTooFewFoldersMessage), std::string(kSameFoldersMessage),
          std::string(kDifferentVolumesMessage), nestedFolderMessage(2, 1), folderInUseMessage(2), notLockable,
          noHardLinksMessage(2), cannotLink, gameRunningMessage(2),
          noRightsMessage(2)}) {
        EXPECT_THAT(readme, HasSubstr("`" + message)) << message;
    }
}

}  // namespace
}  // namespace tandemir::cli
