// A run started from the start button, on real folders: the worker's effects reach the window on
// its own thread, in order, the window is locked exactly while the run links, and a close during
// the run waits for it to stop.
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "UiFixture.h"

#include <shellapi.h>

#include "base/UniqueHandle_win.h"
#include "ui/RestartArguments.h"
#include "ui/Texts.h"

namespace tandemir::ui::test {
namespace {

// The arguments after the program's name, as Windows splits a command line.
std::vector<std::wstring> arguments(const std::wstring& line) {
    int count = 0;
    UniqueLocalMemory<LPWSTR> split(::CommandLineToArgvW((L"tandemir.exe " + line).c_str(), &count));
    if (!split) return {};
    return std::vector<std::wstring>(split.get() + 1, split.get() + count);
}

class RunTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        build();
    }

    // A game folder with one map of its own.
    std::filesystem::path game(const std::wstring& name, const std::wstring& map) {
        temp.file(name + L"\\hl.exe");
        temp.file(name + L"\\cstrike\\maps\\" + map, narrow(map));
        return temp.path() / name;
    }

    void setSlot(int n, bool checked, const std::wstring& folder) {
        mainWindow->slot(n).checkBox.setChecked(checked);
        mainWindow->slot(n).folderField.setText(folder);
    }

    std::optional<FileIdentity> identity(const std::filesystem::path& p) {
        const auto games = openFolder(*realFs, temp.path());
        const Path full = *realFs->resolveFolder(narrow(p.parent_path().wstring())) + "\\" + narrow(p.filename().wstring());
        return games->identify(full);
    }

    TempFolder temp;
};

TEST_F(RunTest, TwoFoldersAreLinkedWithTheWindowLockedUntilDoneIsDismissed) {
    // Letters outside the Russian code page, to show that paths stay wide to the engine.
    const auto a = game(L"cs-один", L"de_dust2.bsp");
    const auto b = game(L"cs-日本-Ελλάδα", L"cs_office.bsp");
    setSlot(1, true, a.wstring());
    setSlot(2, true, b.wstring());

    mainWindow->startButton.click();
    EXPECT_TRUE(mainWindow->runInProgress());
    // A second press while the first run is still checking starts nothing.
    mainWindow->startButton.click();
    finishRun();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& done = dialogs.messages[0];
    EXPECT_EQ(done.text, L"Готово!\n\n2 ссылки созданы");
    EXPECT_EQ(done.caption, L"Инфо");
    EXPECT_EQ(done.icon, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(done.owner, mainWindow->hwnd());
    EXPECT_FALSE(done.mainEnabled) << "locked while the message is up";
    EXPECT_FALSE(done.startEnabled);
    EXPECT_EQ(done.progressMaximum, 14);
    EXPECT_EQ(done.progressPosition, 14) << "the bar ends full";

    EXPECT_TRUE(mainWindow->isEnabled());
    EXPECT_TRUE(mainWindow->startButton.isEnabled());
    for (const auto* map : {L"de_dust2.bsp", L"cs_office.bsp"}) {
        const auto inA = identity(a / L"cstrike" / L"maps" / map);
        const auto inB = identity(b / L"cstrike" / L"maps" / map);
        ASSERT_TRUE(inA && inB) << narrow(map);
        EXPECT_TRUE(inA->sameFileAs(*inB)) << narrow(map) << " is one file with two names";
    }
}

TEST_F(RunTest, TheOptionIsTakenWhenTheButtonIsPressed) {
    const auto a = game(L"a", L"x.bsp");
    const auto b = game(L"b", L"y.bsp");
    temp.file(L"b\\cstrike\\maps\\junk.ztmp");
    setSlot(1, true, a.wstring());
    setSlot(2, true, b.wstring());
    app.setDeleteZtmp(true);
    mainWindow->startButton.click();
    // Neither the option nor the settings window can change this run any more.
    app.setDeleteZtmp(false);
    ::SendMessageW(mainWindow->hwnd(), WM_COMMAND, mainWindow->settingsItem, 0);
    EXPECT_FALSE(settingsWindow->isVisible()) << "the settings window does not open under a run";
    finishRun();
    EXPECT_FALSE(std::filesystem::exists(b / L"cstrike\\maps\\junk.ztmp"));
    EXPECT_FALSE(std::filesystem::exists(a / L"cstrike\\maps\\junk.ztmp"));
    ::SendMessageW(mainWindow->hwnd(), WM_COMMAND, mainWindow->settingsItem, 0);
    EXPECT_TRUE(settingsWindow->isVisible()) << "and opens again once the run has ended";
    settingsWindow->close();
}

TEST_F(RunTest, EachRefusedRunShowsItsMessageAndLocksNothing) {
    const auto a = game(L"a", L"x.bsp");
    const auto b = game(L"b", L"y.bsp");
    // The same folder written with the drive letter in the other case: exact comparison refuses.
    std::wstring bOtherCase = b.wstring();
    bOtherCase[0] = static_cast<wchar_t>(std::iswupper(bOtherCase[0]) ? std::towlower(bOtherCase[0])
                                                                       : std::towupper(bOtherCase[0]));
    const auto inner = temp.folder(L"a\\cstrike\\maps\\inner");
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::wstring>> checked;  // slot, folder
        std::wstring message;
        std::filesystem::path heldByAnotherRun = {};
    };
    const std::vector<Case> cases{
        {"one slot", {{3, a.wstring()}}, L"Должно быть выбрано не менее 2-х папок!"},
        {"slot never chosen", {{1, a.wstring()}, {4, L"не выбрана"}}, L"Папка №4 не существует"},
        {"first missing slot wins", {{2, L"Z:\\нет"}, {9, L"Z:\\тоже нет"}}, L"Папка №2 не существует"},
        {"same folder twice", {{1, a.wstring()}, {5, a.wstring()}}, L"У Вас определены 2 одинаковые папки!"},
        {"drive letters in different case", {{1, a.wstring()}, {2, bOtherCase}},
         L"Все папки должны находится на одном и том же разделе!"},
        {"nested folders", {{1, a.wstring()}, {2, inner.wstring()}}, L"Папка №2 находится внутри папки №1!"},
        {"folder in use", {{1, a.wstring()}, {3, b.wstring()}},
         L"Папка №3 сейчас занята другим запуском Тандемира!", b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 1; n <= 9; ++n) setSlot(n, false, L"не выбрана");
        for (const auto& [slot, folder] : c.checked) setSlot(slot, true, folder);
        std::unique_ptr<FolderLock> held;
        if (!c.heldByAnotherRun.empty()) held = openFolder(*realFs, c.heldByAnotherRun)->lock(0);
        dialogs.messages.clear();
        mainWindow->startButton.click();
        finishRun();
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].text, c.message);
        EXPECT_EQ(dialogs.messages[0].caption, L"Ошибка");
        EXPECT_EQ(dialogs.messages[0].icon, static_cast<UINT>(MB_ICONERROR));
        EXPECT_TRUE(dialogs.messages[0].mainEnabled) << "checks run before anything is locked";
        EXPECT_EQ(mainWindow->progressBar.position(), 100) << "the bar stays where it was";
        EXPECT_TRUE(mainWindow->isEnabled());
    }
}

TEST_F(RunTest, ClosingDuringTheRunStoresTheSettingsAndEnds) {
    const auto a = game(L"a", L"x.bsp");
    const auto b = game(L"b", L"y.bsp");
    setSlot(1, true, a.wstring());
    setSlot(2, true, b.wstring());
    // The taskbar's Close reaches the locked window while "Готово!" is up.
    dialogs.onMessage = [&](const ShownMessage&) { ::SendMessageW(mainWindow->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); };
    mainWindow->startButton.click();
    finishRun();
    EXPECT_EQ(processEnds, 1);
    EXPECT_EQ(registry.values["Edit2"], settings::MemoryValue::string(narrow(b.wstring())));
}

// A run that met failures it could not avoid says so after "Готово!" and what it did, each failure
// with the system's words.
TEST_F(RunTest, ARunWithFailuresSaysHowManyAndWhichAfterDone) {
    const auto a = game(L"a", L"a.bsp");
    const auto b = game(L"b", L"b.bsp");
    // A folder in one game where the other has a file of that name: neither can become the other.
    temp.file(L"a\\cstrike\\maps\\x.bsp", "x");
    temp.folder(L"b\\cstrike\\maps\\x.bsp");
    setSlot(1, true, a.wstring());
    setSlot(2, true, b.wstring());
    mainWindow->startButton.click();
    finishRun();

    ASSERT_EQ(dialogs.messages.size(), 1u);
    const auto& done = dialogs.messages[0];
    // The caption agrees with the icon; each failure says what is in the way and what to do, the system's
    // words after ours.
    EXPECT_EQ(done.caption, L"Внимание");
    EXPECT_EQ(done.icon, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_FALSE(done.mainEnabled) << "the same message of the same locked window";
    const std::wstring head = L"Готово!\n\n2 ссылки созданы\n\nНе удалось выполнить 1 операцию:\n";
    ASSERT_TRUE(done.text.starts_with(head)) << narrow(done.text);
    std::wistringstream lines(done.text.substr(head.size()));
    std::size_t listed = 0;
    const std::wregex failure(
        LR"(^в папке №1 на месте папки стоит файл (.*x\.bsp), а в папке №2 это папка — переименуйте или уберите одно )"
        LR"(из двух и запустите синхронизацию снова \(код (\d+): (.*)\)$)");
    for (std::wstring line; std::getline(lines, line);) {
        std::wsmatch match;
        ASSERT_TRUE(std::regex_match(line, match, failure)) << narrow(line);
        EXPECT_EQ(narrow(match[3].str()), systemErrorText(std::stoi(match[2].str()))) << "the system's own words";
        ++listed;
    }
    EXPECT_EQ(listed, 1u);
    // What could be linked was.
    for (const auto* map : {L"a.bsp", L"b.bsp"}) {
        const auto inA = identity(a / L"cstrike" / L"maps" / map);
        const auto inB = identity(b / L"cstrike" / L"maps" / map);
        ASSERT_TRUE(inA && inB) << narrow(map);
        EXPECT_TRUE(inA->sameFileAs(*inB));
    }
}

// A run refused for rights offers to start the program again as administrator, in a warning that
// asks (the refusal itself orders nothing). No leaves the window as it was; Yes starts the copy with
// the slots and option as shown and exits as an ordinary exit does; a copy the player did not let
// start leaves the window as it was too. A copy started as administrator already is refused with
// the error alone: offering the restart again would go round in a loop.
TEST_F(RunTest, ARunWithoutRightsOffersToRestartAsAdministrator) {
    const auto a = game(L"a", L"a.bsp");
    const auto b = game(L"Program Files", L"b.bsp");
    // The run asks about the folders as it resolved them.
    const auto resolvedB = realFs->resolveFolder(narrow(b.wstring()));
    ASSERT_TRUE(resolvedB);
    rights.denied.insert(*resolvedB + "\\cstrike\\maps");
    struct Case {
        const char* what;
        bool yes;
        bool copyStarts;
        bool exits;
        bool administrator = false;
    };
    // "Yes" last: its exit stores the settings the other cases check were not stored.
    for (const Case& c : {Case{"No", false, true, false}, Case{"Yes, declined at the prompt", true, false, false},
                          Case{"started as administrator", true, true, false, true}, Case{"Yes", true, true, true}}) {
        SCOPED_TRACE(c.what);
        runsAsAdministrator = c.administrator;
        for (int n = 1; n <= 9; ++n) setSlot(n, false, L"не выбрана");
        setSlot(1, true, a.wstring());
        setSlot(3, true, b.wstring());
        dialogs.questions.clear();
        dialogs.messages.clear();
        dialogs.askAnswers = {c.yes};
        restarts.clear();
        restartStarts = c.copyStarts;
        processEnds = 0;
        mainWindow->startButton.click();
        finishRun();
        if (c.administrator) {
            EXPECT_TRUE(dialogs.questions.empty());
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text,
                      std::wstring(L"Нет прав на изменение папки №3.\n\n") + texts::kAlreadyAdministratorAdvice);
            EXPECT_EQ(dialogs.messages[0].caption, L"Ошибка");
            EXPECT_EQ(dialogs.messages[0].icon, static_cast<UINT>(MB_ICONERROR));
        } else {
            ASSERT_EQ(dialogs.questions.size(), 1u) << (dialogs.messages.empty() ? "" : narrow(dialogs.messages[0].text));
            EXPECT_TRUE(dialogs.messages.empty());
            EXPECT_EQ(dialogs.questions[0].text,
                      L"Нет прав на изменение папки №3.\n\nПерезапустить Тандемир от имени администратора?");
            EXPECT_EQ(dialogs.questions[0].caption, L"Внимание");
            EXPECT_EQ(dialogs.questions[0].icon, static_cast<UINT>(MB_ICONWARNING));
        }
        const bool restarted = c.yes && !c.administrator;
        EXPECT_EQ(restarts.size(), restarted ? 1u : 0u);
        if (restarted) {
            const auto handed = settingsFromArguments(arguments(restarts[0]));
            ASSERT_TRUE(handed);
            EXPECT_TRUE(handed->slots[2].checked);
            EXPECT_EQ(handed->slots[2].folderText, narrow(b.wstring()));
        }
        EXPECT_EQ(processEnds, c.exits ? 1 : 0);
        EXPECT_EQ(registry.values.count("Edit3"), c.exits ? 1u : 0u) << "stored only on the way out";
        EXPECT_FALSE(mainWindow->runInProgress());
        EXPECT_TRUE(mainWindow->isEnabled());
        EXPECT_FALSE(identity(b / L"cstrike" / L"maps" / L"a.bsp")) << "nothing changed";
    }
}

// The restart's command line gives back, through Windows' own splitting, exactly the slots and option
// it was made from: spaces, Cyrillic and a drive's root with its backslash included.
TEST(RestartArguments, RoundTripThroughTheCommandLine) {
    settings::Settings shown;
    shown.slots[0] = {true, std::string("D:\\Игры\\Counter-Strike 1.6")};
    shown.slots[1] = {false, std::string("не выбрана")};
    shown.slots[4] = {true, std::string("E:\\")};
    shown.slots[8] = {true, std::string("D:\\a \"b\\")};
    shown.deleteZtmp = true;
    shown.verifyContent = true;
    shown.withDownloads = true;
    const auto back = settingsFromArguments(arguments(restartArguments(shown)));
    ASSERT_TRUE(back);
    for (std::size_t i = 0; i < shown.slots.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(back->slots[i].checked, shown.slots[i].checked);
        EXPECT_EQ(back->slots[i].folderText.value_or(""), shown.slots[i].folderText.value_or(""));
    }
    EXPECT_TRUE(back->deleteZtmp);
    EXPECT_TRUE(back->verifyContent);
    EXPECT_TRUE(back->withDownloads);
    shown.verifyContent = false;
    shown.withDownloads = false;
    EXPECT_FALSE(settingsFromArguments(arguments(restartArguments(shown)))->verifyContent);
    EXPECT_FALSE(settingsFromArguments(arguments(restartArguments(shown)))->withDownloads);
    // Any other command line opens with the stored settings, the forms without the comparison or
    // without the downloads too.
    std::wstring withoutComparison = restartArguments(shown);
    withoutComparison.resize(withoutComparison.find(L" --verify-content"));
    std::wstring withoutDownloads = restartArguments(shown);
    withoutDownloads.resize(withoutDownloads.find(L" --with-downloads"));
    for (const auto& other : {std::vector<std::wstring>{}, std::vector<std::wstring>{L"--slot", L"1", L"on"},
                              arguments(L"C:\\Games\\cs"), arguments(withoutComparison),
                              arguments(withoutDownloads)}) {
        EXPECT_FALSE(settingsFromArguments(other));
    }
}

// After a run the focus is where it was when the run was started, so the next key means the same.
TEST_F(RunTest, FocusGoesBackWhereTheRunWasStartedFrom) {
    const auto a = game(L"a", L"x.bsp");
    const auto b = game(L"b", L"y.bsp");
    setSlot(1, true, a.wstring());
    setSlot(2, true, b.wstring());
    // Space on the start button, as a person starts a run from the keyboard.
    mainWindow->startButton.focus();
    pressKey(VK_SPACE);
    ASSERT_TRUE(mainWindow->runInProgress());
    finishRun();
    EXPECT_EQ(::GetFocus(), mainWindow->startButton.hwnd());
    // The next Space starts the next run and leaves slot 1 as it was.
    pressKey(VK_SPACE);
    finishRun();
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_TRUE(mainWindow->slot(1).checkBox.checked());

    // A message box takes the activation from the locked window and gives it back before the
    // window is unlocked.
    dialogs.onMessage = [&](const ShownMessage&) {
        ::SendMessageW(mainWindow->hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
        ::SendMessageW(mainWindow->hwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
    };
    mainWindow->slot(2).browseButton.focus();
    mainWindow->startButton.click();
    finishRun();
    EXPECT_EQ(::GetFocus(), mainWindow->slot(2).browseButton.hwnd());
    ::SendMessageW(mainWindow->hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
    ::SendMessageW(mainWindow->hwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(::GetFocus(), mainWindow->slot(2).browseButton.hwnd()) << "and comes back there on activation";
}

struct CloseCase {
    const char* what;
    UINT message;
    WPARAM wParam;
};
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.what; }

class CloseDuringRun : public RunTest, public ::testing::WithParamInterface<CloseCase> {
protected:
    static constexpr int kMaps = 20;
    static std::wstring map(int i) { return L"cstrike\\maps\\m" + std::to_wstring(i) + L".bsp"; }
};

// A close while the run links stops the run between two files (a replacement under way finishes),
// waits for it with the window locked and the bar where the run stopped, then stores the settings
// and ends as an ordinary exit does. "Выход" and Escape meanwhile are ignored.
TEST_P(CloseDuringRun, StopsTheRunBetweenTwoFilesThenStoresTheSettingsAndEnds) {
    std::vector<std::filesystem::path> games;
    for (const auto* name : {L"a", L"b"}) {
        temp.file(std::wstring(name) + L"\\hl.exe");
        // Same names and bytes in both, separate copies: pass 1 replaces every one of a's maps.
        for (int i = 0; i < kMaps; ++i) temp.file(std::wstring(name) + L"\\" + map(i), "m" + std::to_string(1000 + i));
        games.push_back(temp.path() / name);
    }
    setSlot(1, true, games[0].wstring());
    setSlot(2, true, games[1].wstring());
    const HWND window = mainWindow->hwnd();
    int replaces = 0;
    bool lockedAtClose = false;
    fs->onReplace = [&] {
        ++replaces;
        if (replaces == 2) {
            ::SendMessageW(window, WM_COMMAND, mainWindow->exitItem, 0);
            ::PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 1);
        }
        if (replaces == 3) {
            ::SendMessageW(window, GetParam().message, GetParam().wParam, 0);
            lockedAtClose = !::IsWindowEnabled(window);
        }
    };
    mainWindow->startButton.click();
    ASSERT_TRUE(pumpUntil([&] { return processEnds > 0; })) << "the program did not end";
    finishRun();
    fs->onReplace = nullptr;

    EXPECT_EQ(processEnds, 1);
    EXPECT_EQ(replaces, 3) << "the run went on past the close, or stopped inside a replacement";
    EXPECT_TRUE(lockedAtClose);
    EXPECT_TRUE(mainWindow->closePending());
    EXPECT_TRUE(dialogs.messages.empty()) << "no completion message on the way out";
    EXPECT_FALSE(mainWindow->isEnabled()) << "locked until the program is gone";
    EXPECT_EQ(mainWindow->progressBar.maximum(), 14);
    EXPECT_EQ(mainWindow->progressBar.position(), 1) << "the bar stays where the run stopped";
    EXPECT_EQ(registry.values["Edit1"], settings::MemoryValue::string(narrow(games[0].wstring())));
    EXPECT_EQ(registry.values["CheckBox2"], settings::MemoryValue::integer(1));
    for (const auto& game : games) {
        for (int i = 0; i < kMaps; ++i) {
            const auto p = game / map(i);
            std::ifstream in(p, std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)), {});
            // Its own copy or, once replaced, the other game's: never missing, never cut.
            EXPECT_EQ(content.size(), 5u) << narrow(p.wstring());
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(game)) {
            EXPECT_FALSE(entry.path().filename().wstring().starts_with(L"~tandemir-")) << narrow(entry.path().wstring());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, CloseDuringRun,
                         ::testing::Values(CloseCase{"AltF4OrCloseBox", WM_CLOSE, 0},
                                           CloseCase{"TaskbarClose", WM_SYSCOMMAND, SC_CLOSE}),
                         [](const ::testing::TestParamInfo<CloseCase>& param) { return std::string(param.param.what); });

}  // namespace
}  // namespace tandemir::ui::test
