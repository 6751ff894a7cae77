// The "Сервис" menu on real folders: the check without changes, the space report, a game's own
// copies, the content comparison and the guide, each against what tandemir-cli says of the same
// folders; and the whole list behind a message that shows only its start.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "UiFixture.h"

#include "cli/Cli.h"
#include "engine/game/Detach.h"
#include "engine/run/RunReport.h"
#include "ui/WorkReport.h"

namespace tandemir::ui::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class CapturingConsole final : public cli::Console {
public:
    void out(std::string_view text) override { stdoutText += text; }
    void err(std::string_view text) override { stderrText += text; }
    bool errIsTerminal() const override { return false; }
    std::string stdoutText;
    std::string stderrText;
};

std::vector<std::wstring> linesOf(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::wistringstream in(text);
    for (std::wstring line; std::getline(in, line);) {
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string contentOf(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ServiceTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        programFolder = temp.path().wstring();
        build();
    }

    // A game folder with these files under cstrike (relative name, content).
    std::filesystem::path game(const std::wstring& name, const std::vector<std::pair<std::wstring, std::string>>& files) {
        temp.file(name + L"\\hl.exe");
        temp.folder(name + L"\\cstrike");
        for (const auto& [file, content] : files) temp.file(name + L"\\cstrike\\" + file, content);
        return temp.path() / name;
    }
    void link(const std::filesystem::path& existing, const std::filesystem::path& newName) {
        std::filesystem::create_directories(newName.parent_path());
        ASSERT_TRUE(::CreateHardLinkW(newName.c_str(), existing.c_str(), nullptr)) << narrow(newName.wstring());
    }
    void markOnly(const std::vector<std::pair<int, std::wstring>>& slots) {
        for (int n = 1; n <= 9; ++n) {
            mainWindow->slot(n).checkBox.setChecked(false);
            mainWindow->slot(n).folderField.setText(L"не выбрана");
        }
        for (const auto& [n, folder] : slots) {
            mainWindow->slot(n).checkBox.setChecked(true);
            mainWindow->slot(n).folderField.setText(folder);
        }
    }
    void menuCommand(UINT item) { ::SendMessageW(mainWindow->hwnd(), WM_COMMAND, item, 0); }
    // The tool run in this process on the same file system.
    CapturingConsole tool(const std::vector<std::string>& arguments) {
        CapturingConsole console;
        cli::CliEnvironment env{.fs = *realFs, .console = console};
        cli::runCli(arguments, env);
        return console;
    }
    // Every name below the folder with its link count and content: what "nothing changed" compares.
    std::set<std::string> snapshot(const std::filesystem::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            std::string row = narrow(entry.path().wstring());
            if (entry.is_regular_file()) {
                row += " " + std::to_string(identityOn(*realFs, entry.path())->linkCount) + " " +
                       contentOf(entry.path());
            }
            names.insert(row);
        }
        return names;
    }
    bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
        const auto x = identityOn(*realFs, a);
        const auto y = identityOn(*realFs, b);
        return x && y && x->sameFileAs(*y);
    }

    TempFolder temp;
};

// The check mark is the tool's comparison: on until the player takes it off, so a run leaves a
// same-named, same-sized file with other bytes alone, told once. Off, a run replaces it by its size
// alone. The settings store the choice, and the next start shows it again.
TEST_F(ServiceTest, TheContentComparisonIsOnUntilThePlayerTakesItOffAndTheSettingsKeepIt) {
    const auto a = game(L"a", {{L"maps\\de_x.bsp", "mine"}});
    const auto b = game(L"b", {{L"maps\\de_x.bsp", "edit"}});
    markOnly({{1, a.wstring()}, {2, b.wstring()}});
    EXPECT_TRUE(mainWindow->verifyContent()) << "no stored choice: on";
    mainWindow->startButton.click();
    finishRun();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // Told once, by name, with the game whose file it differs from.
    EXPECT_EQ(dialogs.messages[0].text, L"Готово!\n\n1 одноимённый файл с другим содержимым оставлен как есть\n\n"
                                        L"Оставлены как есть, содержимое другое:\n" +
                                            (a / L"cstrike\\maps\\de_x.bsp").wstring() + L" (4 байта) ≠ файл из папки №2");
    EXPECT_FALSE(sameFile(a / L"cstrike\\maps\\de_x.bsp", b / L"cstrike\\maps\\de_x.bsp"));

    menuCommand(mainWindow->verifyContentItem);
    EXPECT_FALSE(mainWindow->verifyContent()) << "a click takes the mark off";
    mainWindow->saveSettingsAndExit();
    EXPECT_EQ(registry.values["isVerifyContent"], settings::MemoryValue::integer(0));
    mainWindow.reset();
    settingsWindow.reset();
    build();
    EXPECT_FALSE(mainWindow->verifyContent()) << "the player's choice, shown again";
    mainWindow->startButton.click();
    finishRun();
    EXPECT_TRUE(sameFile(a / L"cstrike\\maps\\de_x.bsp", b / L"cstrike\\maps\\de_x.bsp")) << "by size alone";
    menuCommand(mainWindow->verifyContentItem);
    EXPECT_TRUE(mainWindow->verifyContent());
}

// A run with more failures than the engine keeps: the message names the first few and offers the
// whole list, every failure in the message's words, each naming what stands in the way.
TEST_F(ServiceTest, ARunWithFailuresOffersEveryFailureInTheMessagesWords) {
    constexpr int kConflicts = 120;  // each a file in one game where the other has a folder: one failure
    std::vector<std::pair<std::wstring, std::string>> files;
    const auto a = game(L"a", {});
    const auto b = game(L"b", {});
    for (int i = 0; i < kConflicts; ++i) {
        temp.file(L"a\\cstrike\\maps\\x" + std::to_wstring(i) + L".bsp", "x");
        temp.folder(L"b\\cstrike\\maps\\x" + std::to_wstring(i) + L".bsp");
    }
    markOnly({{1, a.wstring()}, {2, b.wstring()}});
    dialogs.detailsAnswers = {true};
    mainWindow->startButton.click();
    finishRun();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const ShownMessage& done = dialogs.messages[0];
    EXPECT_TRUE(done.offeredDetails);
    EXPECT_THAT(done.text, HasSubstr(L"Не удалось выполнить 120 операций:\n"));
    EXPECT_THAT(done.text, HasSubstr(L"\n…и ещё 115 ошибок"));
    ListWindow& list = mainWindow->listWindow();
    ASSERT_TRUE(list.isVisible()) << "opened once the run had ended";
    EXPECT_FALSE(mainWindow->isEnabled()) << "the list is modal over the main window";
    EXPECT_EQ(windowText(list.hwnd()), L"Ошибки синхронизации");
    const auto lines = linesOf(list.listField.text());
    ASSERT_EQ(lines.size(), 120u);
    // The message's lines are the list's first ones, word for word.
    const auto shown = linesOf(done.text);
    const auto firstInMessage = std::find(shown.begin(), shown.end(), L"Не удалось выполнить 120 операций:") + 1;
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i], firstInMessage[static_cast<std::ptrdiff_t>(i)]) << i;
    const std::wregex failure(
        LR"(^в папке №1 на месте папки стоит файл .*x\d+\.bsp, а в папке №2 это папка — переименуйте или уберите одно )"
        LR"(из двух и запустите синхронизацию снова \(код \d+: .*\)$)");
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, failure)) << narrow(line);

    pressKey(VK_ESCAPE);
    EXPECT_FALSE(list.isVisible());
    EXPECT_TRUE(mainWindow->isEnabled());
}

// The list window on its own: a read-only page of lines with scroll bars, in a frame the player can
// size, saved as UTF-8 with a byte order mark and CRLF line ends.
TEST_F(ServiceTest, TheListWindowShowsTheListAndSavesItAsNotepadReadsIt) {
    ListWindow& list = mainWindow->listWindow();
    const std::wstring text = L"создание ссылки: Z:\\игры\\cs2\\a.bsp (код 5: Отказано в доступе.)\r\n"
                              L"удаление: Z:\\игры\\日本.wav (код 32: занят)\r\n";
    list.open(texts::kRunFailuresList, text);
    EXPECT_EQ(list.listField.text(), text);
    const auto fieldStyle = ::GetWindowLongPtrW(list.listField.hwnd(), GWL_STYLE);
    EXPECT_TRUE(fieldStyle & ES_READONLY);
    EXPECT_TRUE(fieldStyle & ES_MULTILINE);
    EXPECT_EQ(fieldStyle & (WS_VSCROLL | WS_HSCROLL), WS_VSCROLL | WS_HSCROLL);
    EXPECT_TRUE(::GetWindowLongPtrW(list.hwnd(), GWL_STYLE) & WS_THICKFRAME) << "resizable";
    EXPECT_EQ(::GetFocus(), list.listField.hwnd()) << "the keys scroll the list";

    // Made larger, the list takes the room and the buttons stay in the bottom right corner.
    RECT frame;
    ::GetWindowRect(list.hwnd(), &frame);
    ::SetWindowPos(list.hwnd(), nullptr, 0, 0, frame.right - frame.left + 200, frame.bottom - frame.top + 100,
                   SWP_NOMOVE | SWP_NOZORDER);
    RECT client;
    ::GetClientRect(list.hwnd(), &client);
    const RECT field = rectInParent(list.listField.hwnd());
    const RECT close = rectInParent(list.closeButton.hwnd());
    const RECT save = rectInParent(list.saveButton.hwnd());
    EXPECT_EQ(field.right, client.right - 8);
    EXPECT_EQ(close.right, client.right - 8);
    EXPECT_EQ(close.bottom, client.bottom - 8);
    EXPECT_EQ(save.top, close.top);
    EXPECT_LT(save.right, close.left);
    EXPECT_EQ(field.bottom, close.top - 8);
    // Made too small, it keeps a size where the list and both buttons still show.
    ::SetWindowPos(list.hwnd(), nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER);
    ::GetWindowRect(list.hwnd(), &frame);
    EXPECT_GE(frame.right - frame.left, ListWindow::kMinimumWidth);
    EXPECT_GE(frame.bottom - frame.top, ListWindow::kMinimumHeight);

    const auto saved = temp.path() / L"список.txt";
    struct Case {
        const char* what;
        std::wstring answer;
        bool written;
        std::wstring message;  // the start of the message shown, if any
    };
    const std::vector<Case> cases{
        {"cancelled", L"", false, L""},
        {"a folder that does not exist", (temp.path() / L"нет\\список.txt").wstring(), false,
         L"Не удалось сохранить файл " + (temp.path() / L"нет\\список.txt").wstring() + L": "},
        {"saved", saved.wstring(), true, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.messages.clear();
        dialogs.saveRequests.clear();
        dialogs.saveAnswers = {c.answer};
        list.saveButton.click();
        ASSERT_EQ(dialogs.saveRequests.size(), 1u);
        EXPECT_EQ(dialogs.saveRequests[0].owner, list.hwnd());
        EXPECT_EQ(dialogs.saveRequests[0].initial, L"Тандемир - ошибки синхронизации.txt");
        EXPECT_EQ(std::filesystem::exists(saved), c.written);
        if (c.message.empty()) {
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_THAT(dialogs.messages[0].text, StartsWith(c.message));
            EXPECT_EQ(dialogs.messages[0].caption, L"Ошибка");
        }
    }
    EXPECT_EQ(contentOf(saved), "\xEF\xBB\xBF" + narrow(text)) << "a byte order mark, then the lines with CRLF";
}

// The check without changes makes the run's checks and walk and changes nothing; its message is the
// completion message under its own first line, and its list is the tool's --dry-run list.
TEST_F(ServiceTest, TheCheckChangesNothingAndListsWhatTheToolsDryRunLists) {
    const auto a = game(L"a", {{L"maps\\de_dust.bsp", "dust"}, {L"sound\\ambience\\wind.wav", "wind"},
                               {L"maps\\same.bsp", "same"}, {L"halflife.wad", "wad"}});
    const auto b = game(L"b", {{L"maps\\same.bsp", "SAME"}, {L"maps\\other.bsp", "other size"}});
    temp.file(L"b\\cstrike\\maps\\junk.ztmp", "z");
    // Slots 1 and 2, as the tool numbers its two folders: each line names the game whose file it takes.
    markOnly({{1, a.wstring()}, {2, b.wstring()}});
    const auto before = snapshot(temp.path());
    dialogs.detailsAnswers = {true};
    menuCommand(mainWindow->previewItem);
    finishRun();

    EXPECT_EQ(snapshot(temp.path()), before) << "nothing changed";
    ASSERT_EQ(dialogs.messages.size(), 1u);
    const ShownMessage& done = dialogs.messages[0];
    EXPECT_EQ(done.caption, L"Инфо");
    EXPECT_FALSE(done.mainEnabled) << "locked as a run is while it may change files";
    // Every figure in the words of a plan; the same-sized map with other bytes stays, named.
    EXPECT_EQ(done.text, L"Проверка без изменений: ничего не изменено. Что сделает синхронизация:\n\n"
                         L"5 ссылок будет создано\n1 одноимённый файл с другим содержимым останется как есть\n"
                         L"2 папки будут созданы\n\nОстанутся как есть, содержимое другое:\n" +
                             (a / L"cstrike\\maps\\same.bsp").wstring() + L" (4 байта) ≠ файл из папки №2");
    ASSERT_TRUE(mainWindow->listWindow().isVisible());
    EXPECT_EQ(windowText(mainWindow->listWindow().hwnd()), L"Проверка без изменений: что сделала бы синхронизация");

    const CapturingConsole dryRun = tool({"--dry-run", narrow(a.wstring()), narrow(b.wstring())});
    std::vector<std::wstring> toolLines;
    // Its stdout: "Готово!", a line per action, then its summary.
    for (const auto& line : linesOf(widen(dryRun.stdoutText))) {
        if (line.starts_with(L"Пробный запуск")) break;
        if (line != widen(kDoneMessage)) toolLines.push_back(line);
    }
    auto windowLines = linesOf(mainWindow->listWindow().listField.text());
    ASSERT_FALSE(toolLines.empty());
    // Within one folder the two walks may meet names in another order.
    std::sort(toolLines.begin(), toolLines.end());
    std::sort(windowLines.begin(), windowLines.end());
    EXPECT_THAT(windowLines, ElementsAreArray(toolLines));
    mainWindow->listWindow().close();

    // Folders already in step: nothing to list, so nothing is offered.
    dialogs.messages.clear();
    const auto c = game(L"c", {{L"maps\\c.bsp", "c"}});
    const auto d = game(L"d", {});
    link(c / L"cstrike\\maps\\c.bsp", d / L"cstrike\\maps\\c.bsp");
    markOnly({{1, c.wstring()}, {2, d.wstring()}});
    menuCommand(mainWindow->previewItem);
    finishRun();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_FALSE(dialogs.messages[0].offeredDetails);
    EXPECT_EQ(dialogs.messages[0].text, L"Проверка без изменений: ничего не изменено. Что сделает синхронизация:\n\n"
                                        L"Папки уже одинаковы: менять нечего.");
}

// The check is refused where the run would be, with the run's messages; the offer to start again as
// administrator included.
TEST_F(ServiceTest, TheCheckIsRefusedWhereTheRunWouldBe) {
    const auto a = game(L"a", {{L"maps\\a.bsp", "a"}});
    const auto b = game(L"b", {{L"maps\\b.bsp", "b"}});
    const Path resolvedB = *realFs->resolveFolder(narrow(b.wstring()));
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::wstring>> marked;
        std::wstring message;
        bool held = false;
        bool noRights = false;
        bool gameRunning = false;
    };
    const std::vector<Case> cases{
        {"one folder", {{1, a.wstring()}}, L"Должно быть выбрано не менее 2-х папок!"},
        {"held by another run", {{1, a.wstring()}, {2, b.wstring()}},
         widen(folderInUseMessage(2)), true},
        {"a game runs from it", {{1, a.wstring()}, {4, b.wstring()}}, widen(gameRunningMessage(4)), false, false, true},
        {"no rights", {{1, a.wstring()}, {2, b.wstring()}},
         widen(noRightsMessage(2)) + L"\n\nПерезапустить Тандемир от имени администратора?", false, true},
    };
    const auto before = snapshot(temp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        markOnly(c.marked);
        std::unique_ptr<FolderLock> lock;
        if (c.held) lock = openFolder(*realFs, std::filesystem::path(widen(resolvedB)))->lock(0);
        rights.denied.clear();
        if (c.noRights) rights.denied.insert(resolvedB + "\\cstrike\\maps");
        programs.files.clear();
        if (c.gameRunning) programs.files.push_back(resolvedB + "\\hl.exe");
        dialogs.messages.clear();
        dialogs.questions.clear();
        menuCommand(mainWindow->previewItem);
        finishRun();
        const auto& shown = c.noRights ? dialogs.questions : dialogs.messages;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message);
        // The question to start again is a warning, not an error, as a run's is.
        EXPECT_EQ(shown[0].caption, c.noRights ? L"Внимание" : L"Ошибка");
        EXPECT_TRUE(mainWindow->isEnabled());
    }
    EXPECT_EQ(snapshot(temp.path()), before);
}

// The space window shows the figures tandemir-cli --report gives for the same folders, each game under
// its slot's number, with its share on disk; the bars are drawn to one scale.
TEST_F(ServiceTest, TheSpaceWindowShowsTheToolsFiguresWithBarsToScale) {
    const auto a = game(L"a", {{L"maps\\own.bsp", std::string(1000, 'a')}, {L"sound\\s.wav", std::string(600, 's')}});
    const auto b = game(L"b", {{L"maps\\y.bsp", std::string(300, 'y')}});
    const auto c = game(L"c", {});
    link(a / L"cstrike\\sound\\s.wav", b / L"cstrike\\sound\\s.wav");
    link(a / L"cstrike\\sound\\s.wav", c / L"cstrike\\sound\\s.wav");
    markOnly({{2, a.wstring()}, {3, b.wstring()}, {7, c.wstring()}});
    menuCommand(mainWindow->spaceItem);
    finishRun();
    EXPECT_TRUE(dialogs.messages.empty());
    SpaceWindow& space = mainWindow->spaceWindow();
    ASSERT_TRUE(space.isVisible());
    EXPECT_FALSE(mainWindow->isEnabled());
    EXPECT_EQ(mainWindow->progressBar.position(), mainWindow->progressBar.maximum()) << "the bar ends full";

    // The tool's JSON for the same folders, in the same order.
    const std::string json =
        tool({"--report", "--json", narrow(a.wstring()), narrow(b.wstring()), narrow(c.wstring())}).stdoutText;
    auto field = [&](const std::string& name, std::size_t from = 0) {
        const auto at = json.find("\"" + name + "\":", from);
        EXPECT_NE(at, std::string::npos) << name;
        return std::stoull(json.substr(at + name.size() + 3));
    };
    auto size = [](std::uint64_t bytes) { return widen(russianSize(bytes)); };
    EXPECT_EQ(windowText(space.asCopiesLabel.hwnd()), L"как отдельные копии: " + size(field("apparentBytes")));
    EXPECT_EQ(windowText(space.onDiskLabel.hwnd()), L"на диске: " + size(field("diskBytes")));
    EXPECT_EQ(windowText(space.savedLabel.hwnd()), L"сэкономлено ссылками: " + size(field("savedBytes")));
    EXPECT_EQ(field("diskBytes"), 1900u) << "the shared file once";
    const int slots[] = {2, 3, 7};
    const std::uint64_t shares[] = {1000 + 200, 300 + 200, 200};  // the shared file a third each
    std::size_t from = json.find("\"folders\"");
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        from = json.find("{\"folder\"", from + 1);
        const auto sharedFiles = field("sharedFiles", from), sharedBytes = field("sharedBytes", from);
        const auto ownFiles = field("ownFiles", from), ownBytes = field("ownBytes", from);
        EXPECT_THAT(windowText(space.rows[i].name.hwnd()), StartsWith(L"Папка CS №" + std::to_wstring(slots[i]) + L": "));
        EXPECT_EQ(windowText(space.rows[i].figures.hwnd()),
                  texts::spaceRowFigures(sharedFiles + ownFiles, size(sharedBytes + ownBytes), size(shares[i]),
                                         sharedFiles, size(sharedBytes), ownFiles, size(ownBytes)));
        // One scale for every bar: the longest is the whole width, and each part its bytes' length.
        const SpaceBar bar = space.rowBar(i);
        const SpaceBar longest = space.rowBar(0);
        const double pixelsPerByte = static_cast<double>(longest.second.right - longest.first.left) / 1600.0;
        EXPECT_NEAR(bar.first.right - bar.first.left, static_cast<double>(sharedBytes) * pixelsPerByte, 1.0);
        EXPECT_NEAR(bar.second.right - bar.second.left, static_cast<double>(ownBytes) * pixelsPerByte, 1.0);
        EXPECT_EQ(bar.second.left, bar.first.right);
    }
    EXPECT_FALSE(::IsWindowVisible(space.rows[3].name.hwnd())) << "a row per marked game only";
    // Counts grouped by threes, as in every other message and the tool's text.
    EXPECT_EQ(texts::spaceRowFigures(12348, L"1", L"2", 1000, L"3", 11348, L"4"),
              L"файлов: 12\u00A0348, как копии: 1, доля на диске: 2; общих: 1\u00A0000 (3), своих: 11\u00A0348 (4)");
    EXPECT_EQ(texts::spaceFailures(1234), L"Не посчитано из-за ошибок: 1\u00A0234");
    const SpaceBar total = space.totalBar();
    EXPECT_NEAR(static_cast<double>(total.first.right - total.first.left) / (total.second.right - total.first.left),
                1900.0 / 3100.0, 0.01);

    pressKey(VK_ESCAPE);
    EXPECT_FALSE(space.isVisible());
    EXPECT_TRUE(mainWindow->isEnabled());
}

TEST(SpaceBars, PartsAreToScaleAndNonePartOfAnyBytesVanishes) {
    struct Case {
        const char* what;
        std::uint64_t first, second, whole;
        std::array<int, 2> lengths;
    };
    const Case cases[] = {
        {"the longest bar fills the width", 300, 100, 400, {300, 100}},
        {"half the bytes, half the width", 150, 50, 400, {150, 50}},
        {"a part of a few bytes is still a pixel", 1, 399'999'999, 400'000'000, {1, 400}},
        {"nothing at all draws nothing", 0, 0, 0, {0, 0}},
        {"past four gigabytes without overflow", 6'000'000'000, 2'000'000'000, 8'000'000'000, {300, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(barLengths(c.first, c.second, c.whole, 400), c.lengths);
    }
}

// The space report's refusals name the window's slots, not the places in the list it was given.
TEST_F(ServiceTest, TheSpaceReportsRefusalsNameTheSlots) {
    const auto a = game(L"a", {});
    const auto inner = temp.folder(L"a\\cstrike\\maps\\inner");
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::wstring>> marked;
        std::wstring message;
    };
    const std::vector<Case> cases{
        {"none marked", {}, L"Отметьте хотя бы одну папку с игрой."},
        {"a missing folder", {{2, a.wstring()}, {5, L"Z:\\нет такой"}}, L"Папка №5 не существует"},
        {"one inside another", {{4, inner.wstring()}, {6, a.wstring()}}, L"Папка №4 находится внутри папки №6!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        markOnly(c.marked);
        dialogs.messages.clear();
        menuCommand(mainWindow->spaceItem);
        finishRun();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, c.message);
        EXPECT_EQ(dialogs.messages[0].caption, L"Ошибка");
        EXPECT_FALSE(mainWindow->spaceWindow().isVisible());
    }
}

class DetachTest : public ServiceTest {
protected:
    // Games a and b share two maps of 1500 bytes; b has a map of its own too.
    void SetUp() override {
        ServiceTest::SetUp();
        a = game(L"a", {{L"maps\\one.bsp", std::string(1500, '1')}, {L"maps\\two.bsp", std::string(1500, '2')}});
        b = game(L"b", {{L"maps\\own.bsp", "own"}});
        for (const auto* map : {L"one.bsp", L"two.bsp"}) {
            link(a / L"cstrike\\maps" / map, b / L"cstrike\\maps" / map);
        }
        markOnly({{1, a.wstring()}, {4, b.wstring()}});
    }
    // "Отдельные копии для игры…", slot n chosen, "Далее…", and the plan worked out.
    void chooseAndPlan(int n) {
        menuCommand(mainWindow->detachItem);
        DetachChoiceWindow& choice = mainWindow->detachChoiceWindow();
        ASSERT_TRUE(choice.isVisible());
        ::SendMessageW(choice.slotButtons[static_cast<std::size_t>(n - 1)].hwnd(), BM_CLICK, 0, 0);
        choice.nextButton.click();
        finishRun();
    }
    std::filesystem::path a, b;
};

// The choice offers the marked slots and chooses none (Enter cancels until the player has chosen); the
// confirmation names the folder, the bytes on disk and the free space, "Нет" its default button; No
// changes nothing; Yes makes the copies with the window locked and ends with the message, in the
// confirmation's size.
TEST_F(DetachTest, AsksWithTheFiguresThenGivesTheGameItsOwnCopies) {
    menuCommand(mainWindow->detachItem);
    DetachChoiceWindow& choice = mainWindow->detachChoiceWindow();
    ASSERT_TRUE(choice.isVisible());
    EXPECT_FALSE(mainWindow->isEnabled());
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE(n);
        const RadioButton& button = choice.slotButtons[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(button.isEnabled(), n == 1 || n == 4) << "the marked slots only";
        EXPECT_FALSE(button.checked()) << "none chosen for the player";
    }
    EXPECT_FALSE(choice.nextButton.isEnabled());
    EXPECT_EQ(windowText(choice.slotButtons[0].hwnd()),
              L"Папка CS №1: " + a.wstring() + L" — из неё берут файлы остальные");
    EXPECT_EQ(windowText(choice.slotButtons[3].hwnd()), L"Папка CS №4: " + b.wstring());
    pressKey(VK_RETURN);
    EXPECT_FALSE(choice.isVisible()) << "Enter answers «Отмена»: no game chosen";
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_TRUE(mainWindow->isEnabled());
    menuCommand(mainWindow->detachItem);
    ASSERT_TRUE(choice.isVisible());
    pressKey(VK_ESCAPE);
    EXPECT_FALSE(choice.isVisible());
    EXPECT_TRUE(mainWindow->isEnabled());

    const auto before = snapshot(temp.path());
    dialogs.askAnswers = {false};
    chooseAndPlan(4);
    ASSERT_EQ(dialogs.questions.size(), 1u);
    const ShownMessage& question = dialogs.questions[0];
    EXPECT_EQ(question.caption, L"Отдельные копии");
    EXPECT_EQ(question.icon, static_cast<UINT>(MB_ICONQUESTION | MB_DEFBUTTON2)) << "«Нет» the default";
    EXPECT_THAT(question.text, StartsWith(L"Сделать отдельные копии общих файлов игры в папке №4?\n\n" + b.wstring() +
                                          L"\n\nОбщих файлов: 2. Их копии займут на диске "));
    // On disk: whole allocation units and a file record each, as the tool counts them, with the bytes.
    const std::wstring needed = question.text.substr(question.text.find(L"на диске ") + 9);
    const std::wstring onDisk = needed.substr(0, needed.find(L", свободно "));
    EXPECT_TRUE(onDisk.find(L" КБ (") != std::wstring::npos && onDisk.ends_with(L")")) << narrow(onDisk);
    EXPECT_EQ(question.text.find(L"первая отмеченная"), std::wstring::npos);
    EXPECT_EQ(snapshot(temp.path()), before) << "No changes nothing";
    // The first marked game is the one the others take their files from: the question says so.
    dialogs.askAnswers = {false};
    chooseAndPlan(1);
    ASSERT_EQ(dialogs.questions.size(), 2u);
    EXPECT_THAT(dialogs.questions[1].text, HasSubstr(L"\n\nЭто первая отмеченная папка: из неё остальные игры берут "
                                                     L"свои файлы.\n\n"));

    bool lockedWhileCopying = false;
    fs->onReplace = [&] { lockedWhileCopying = !::IsWindowEnabled(mainWindow->hwnd()); };
    dialogs.askAnswers = {true};
    chooseAndPlan(4);
    finishRun();
    fs->onReplace = nullptr;
    EXPECT_TRUE(lockedWhileCopying);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, L"Готово!\n\n2 файла получили отдельные копии\nКопии заняли на диске " + onDisk);
    EXPECT_EQ(dialogs.messages[0].caption, L"Инфо");
    EXPECT_TRUE(mainWindow->isEnabled());
    for (const auto* map : {L"one.bsp", L"two.bsp"}) {
        EXPECT_FALSE(sameFile(a / L"cstrike\\maps" / map, b / L"cstrike\\maps" / map)) << narrow(map);
        EXPECT_EQ(contentOf(b / L"cstrike\\maps" / map), contentOf(a / L"cstrike\\maps" / map));
    }

    // The tool finds nothing left to copy in that game, and so does the window.
    EXPECT_THAT(tool({"--detach", "--dry-run", narrow(b.wstring())}).stdoutText,
                ContainsRegex("файлов для копирования: +0\n"));
    dialogs.messages.clear();
    chooseAndPlan(4);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, L"У игры в папке №4 нет общих файлов: копировать нечего.");
}

// Refused before anything changes where the tool refuses (the copies do not fit, a game runs from the
// folder) and where a run is refused for rights, with the offer to start again as administrator.
TEST_F(DetachTest, IsRefusedBeforeAnythingChanges) {
    const Path resolvedB = *realFs->resolveFolder(narrow(b.wstring()));
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::wstring message;
        bool question = false;
    };
    const std::vector<Case> cases{
        // What the copies take on disk: whole allocation units and a file record each.
        {"the copies do not fit", [&] { fs->freeBytes = 1000; }, L""},
        {"a game runs from the folder", [&] { programs.files = {resolvedB + "\\hl.exe"}; },
         widen(detachGameRunningMessage())},
        {"no rights to add names", [&] { rights.denied.insert(resolvedB + "\\cstrike\\maps"); },
         widen(kDetachNoRightsMessage) + L"\n\nПерезапустить Тандемир от имени администратора?", true},
    };
    const auto before = snapshot(temp.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs->freeBytes.reset();
        programs.files.clear();
        rights.denied.clear();
        c.arrange();
        dialogs.messages.clear();
        dialogs.questions.clear();
        dialogs.askAnswers = {false};
        chooseAndPlan(4);
        const auto& shown = c.question ? dialogs.questions : dialogs.messages;
        ASSERT_EQ(shown.size(), 1u);
        if (c.message.empty()) {
            EXPECT_TRUE(shown[0].text.starts_with(L"Не хватает места на диске: для отдельных копий нужно ")) << shown[0].text;
            EXPECT_TRUE(shown[0].text.ends_with(L", свободно 1\u00a0000 байт. Ничего не изменено.")) << shown[0].text;
        } else {
            EXPECT_EQ(shown[0].text, c.message);
        }
        EXPECT_EQ(shown[0].caption, c.question ? L"Внимание" : L"Ошибка");
        EXPECT_EQ(snapshot(temp.path()), before);
        EXPECT_TRUE(mainWindow->isEnabled());
    }
}

// A close while the copies are made stops the work between two folders, as a run stops, waits for it
// and ends: every name still holds its file's bytes, and no reserved name is left.
TEST_F(DetachTest, AClosePartWayStopsItSafelyAndEnds) {
    for (const auto* place : {L"sound", L"models", L"sprites"}) {
        for (int i = 0; i < 5; ++i) {
            const std::wstring name = std::wstring(place) + L"\\f" + std::to_wstring(i) + L".dat";
            temp.file(L"a\\cstrike\\" + name, narrow(name));
            link(a / L"cstrike" / name, b / L"cstrike" / name);
        }
    }
    int replaces = 0;
    fs->onReplace = [&] {
        if (++replaces == 3) ::SendMessageW(mainWindow->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    };
    dialogs.askAnswers = {true};
    chooseAndPlan(4);
    ASSERT_TRUE(pumpUntil([&] { return processEnds > 0; })) << "the program did not end";
    finishRun();
    fs->onReplace = nullptr;
    EXPECT_EQ(processEnds, 1);
    EXPECT_LT(replaces, 17) << "stopped before the end";
    EXPECT_TRUE(dialogs.messages.empty()) << "no message on the way out";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(b / L"cstrike")) {
        EXPECT_FALSE(entry.path().filename().wstring().starts_with(L"~tandemir")) << narrow(entry.path().wstring());
        if (!entry.is_regular_file()) continue;
        const auto inA = a / std::filesystem::relative(entry.path(), b);
        if (std::filesystem::exists(inA)) {
            EXPECT_EQ(contentOf(entry.path()), contentOf(inA));
        }
    }
}

// One work of the worker at a time: while a run goes on, the menu's work does not start.
TEST_F(ServiceTest, NothingElseStartsWhileARunGoesOn) {
    const auto a = game(L"a", {{L"maps\\a.bsp", "a"}});
    const auto b = game(L"b", {{L"maps\\b.bsp", "b"}});
    markOnly({{1, a.wstring()}, {2, b.wstring()}});
    mainWindow->startButton.click();
    ASSERT_TRUE(mainWindow->runInProgress());
    for (UINT item : {mainWindow->previewItem, mainWindow->spaceItem, mainWindow->detachItem}) menuCommand(item);
    EXPECT_FALSE(mainWindow->detachChoiceWindow().isVisible());
    finishRun();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, L"Готово!\n\n2 ссылки созданы");
    EXPECT_FALSE(mainWindow->spaceWindow().isVisible());
}

// "Руководство" opens the guide beside the program, or says where it was looked for.
TEST_F(ServiceTest, TheGuideOpensFromBesideTheProgramOrIsSaidToBeMissing) {
    const std::wstring guide = temp.path().wstring() + L"\\ПРОЧТИ.txt";
    struct Case {
        const char* what;
        bool present;
        DWORD openError;
        std::wstring message;  // empty: opened without a word
    };
    const std::vector<Case> cases{
        {"missing", false, 0, L"Руководство не найдено: нет файла " + guide + L"."},
        {"there", true, 0, L""},
        {"nothing opens text files", true, ERROR_NO_ASSOCIATION, L"Не удалось открыть руководство " + guide + L": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.present) temp.file(L"ПРОЧТИ.txt", "guide");
        openDocumentError = c.openError;
        openedDocuments.clear();
        dialogs.messages.clear();
        menuCommand(mainWindow->guideItem);
        EXPECT_EQ(openedDocuments, c.present ? std::vector<std::wstring>{guide} : std::vector<std::wstring>{});
        if (c.message.empty()) {
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_THAT(dialogs.messages[0].text, StartsWith(c.message));
        }
    }
}

}  // namespace
}  // namespace tandemir::ui::test
