// A run started from the start button, on real folders: the worker's effects reach the window on
// its own thread, in order, and the window is locked exactly while the run links.
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>

#include "UiFixture.h"

namespace tandemir::ui::test {
namespace {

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
        return realFs->identify(narrow(p.wstring()));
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
    EXPECT_EQ(done.text, L"Готово!");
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
    isDeleteZTMP = true;
    mainWindow->startButton.click();
    // Neither the option nor the settings window can change this run any more.
    isDeleteZTMP = false;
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
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::wstring>> checked;  // slot, folder
        std::wstring message;
    };
    const std::vector<Case> cases{
        {"one slot", {{3, a.wstring()}}, L"Должно быть выбрано не менее 2-х папок!"},
        {"slot never chosen", {{1, a.wstring()}, {4, L"не выбрана"}}, L"Папка №4 не существует"},
        {"first missing slot wins", {{2, L"Z:\\нет"}, {9, L"Z:\\тоже нет"}}, L"Папка №2 не существует"},
        {"same folder twice", {{1, a.wstring()}, {5, a.wstring()}}, L"У Вас определены 2 одинаковые папки!"},
        {"drive letters in different case", {{1, a.wstring()}, {2, bOtherCase}},
         L"Все папки должны находится на одном и том же разделе!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 1; n <= 9; ++n) setSlot(n, false, L"не выбрана");
        for (const auto& [slot, folder] : c.checked) setSlot(slot, true, folder);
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

}  // namespace
}  // namespace tandemir::ui::test

namespace tandemir::ui::test {
namespace {

// The real ending, in a child process: closing the locked window mid-run ends the process with
// exit code 0, and every file is still there under its name with its content.
class RunEndTest : public UiFixture {
protected:
    static constexpr int kFiles = 300;
    // A fixed place: the death test's child process runs this body again and must build the same.
    std::filesystem::path root = std::filesystem::temp_directory_path() / L"tandemir-ui-run-end";

    void makeTree() {
        std::filesystem::remove_all(root);
        for (const auto* game : {L"a", L"b"}) {
            std::filesystem::create_directories(root / game / L"cstrike" / L"maps");
            std::ofstream(root / game / L"hl.exe") << "";
            for (int i = 0; i < kFiles; ++i) {
                // Same names and sizes in both: every one is replaced in pass 1.
                std::ofstream(root / game / L"cstrike" / L"maps" / (L"m" + std::to_wstring(i) + L".bsp"))
                    << narrow(game) << "-" << (1000 + i);
            }
        }
    }
};

TEST_F(RunEndTest, ClosingTheLockedWindowMidRunEndsWithCodeZeroAndLosesNoFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    makeTree();
    EXPECT_EXIT(
        {
            build();
            mainWindow->slot(1).folderField.setText((root / L"a").wstring());
            mainWindow->slot(2).folderField.setText((root / L"b").wstring());
            mainWindow->startButton.click();
            pumpUntil([&] { return !mainWindow->isEnabled() && mainWindow->progressBar.position() >= 1; });
            // FormClose has run (recorded); then end the way the program does, mid-run.
            ::SendMessageW(mainWindow->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
            // Code 3: the run had already finished, so this would show nothing about a mid-run end.
            ::ExitProcess(processEnds == 1 && dialogs.messages.empty() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    for (const auto* game : {L"a", L"b"}) {
        for (int i = 0; i < kFiles; ++i) {
            const auto p = root / game / L"cstrike" / L"maps" / (L"m" + std::to_wstring(i) + L".bsp");
            std::ifstream in(p, std::ios::binary);
            std::string content((std::istreambuf_iterator<char>(in)), {});
            // Either its own copy or, once replaced, the other folder's: same size, never missing.
            EXPECT_EQ(content.size(), 6u) << narrow(p.wstring());
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

}  // namespace
}  // namespace tandemir::ui::test
