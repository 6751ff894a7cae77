// The settings window: layout, opening over the main window, keys, system commands, focus memory.
#include <gmock/gmock.h>

#include "UiFixture.h"

namespace tandemir::ui::test {
namespace {

// Drives the settings window through real window messages and compares its state with the main
// window's and with the option stored in app. Tests reach the window by open(), which sends the
// main window its menu command, and then check visibility and the main window's enabled state
// together, as the dialog disables its owner while shown. From there they click, press keys or
// send system commands, and read back the stored option, the focus or the minimised state. The
// option is shared by the box and app, so tests that depend on it set it before opening.
class SettingsWindowTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        build();
    }
    void open() {
        ::SendMessageW(mainWindow->hwnd(), WM_COMMAND, mainWindow->settingsItem, 0);
        pump();
    }
    // Not the opposite of isClosed(): a visible window over an enabled main window satisfies
    // neither, so a half-finished open or close fails both checks.
    bool isOpen() const { return settingsWindow->isVisible() && !mainWindow->isEnabled(); }
    bool isClosed() const { return !settingsWindow->isVisible() && mainWindow->isEnabled(); }
};

TEST_F(SettingsWindowTest, ControlsAndFrame) {
    EXPECT_FALSE(settingsWindow->isVisible()) << "hidden until opened";
    EXPECT_EQ(windowText(settingsWindow->hwnd()), L"Настройки");
    RECT r;
    ::GetWindowRect(settingsWindow->hwnd(), &r);
    EXPECT_EQ(r.right - r.left, 246);
    EXPECT_EQ(r.bottom - r.top, 114);
    const LONG_PTR style = ::GetWindowLongPtrW(settingsWindow->hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_THICKFRAME) << "resizable border";
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    // The program's own icon, as the main window has it, not the system's default one. The test
    // program has no icon of its own: the main window is given one.
    const HICON icon = ::LoadIconW(nullptr, IDI_QUESTION);
    ::SendMessageW(mainWindow->hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // A second window is built here because the fixture's own already existed before the main
    // window was given its icon.
    SettingsWindow withIcon({.app = app, .mainWindow = *mainWindow});
    EXPECT_EQ(::SendMessageW(withIcon.hwnd(), WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
    EXPECT_EQ(::SendMessageW(withIcon.hwnd(), WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(icon));

    struct Row {
        HWND hwnd;
        const wchar_t* cls;
        const wchar_t* text;
        RECT rect;
        int zOrder;
        bool tabStop;
        const wchar_t* face;
        int height;
    };
    const SettingsWindow& w = *settingsWindow;
    // Each rectangle holds edges, not a position and size: {42, 48, 117, 73} is a button 75 wide
    // and 25 high.
    const std::vector<Row> rows{
        {w.deleteZtmpBox.hwnd(), L"Button", L"Удалять файлы с расширением .ztmp", {15, 8, 227, 25}, 0, true,
         L"MS Sans Serif", -11},
        {w.hintLabel.hwnd(), L"Static", L"(они Вам совершенно не нужны)", {32, 24, 196, 37}, 1, false,
         L"MS Sans Serif", -11},
        {w.applyButton.hwnd(), L"Button", L"Применить", {42, 48, 117, 73}, 2, true, L"MS Sans Serif", -11},
        {w.closeButton.hwnd(), L"Button", L"Закрыть окно", {122, 48, 196, 73}, 3, true, L"Arial", -9},
    };
    const auto zOrder = childrenInZOrder(settingsWindow->hwnd());
    // Fatal, because the loop indexes zOrder by each row's number and a shorter list would be read
    // past its end.
    ASSERT_EQ(zOrder.size(), rows.size());
    for (const auto& row : rows) {
        SCOPED_TRACE(narrow(row.text));
        EXPECT_EQ(className(row.hwnd), row.cls);
        EXPECT_EQ(windowText(row.hwnd), row.text);
        EXPECT_EQ(edges(rectInParent(row.hwnd)), edges(row.rect));
        EXPECT_EQ(zOrder[static_cast<size_t>(row.zOrder)], row.hwnd);
        EXPECT_EQ((::GetWindowLongPtrW(row.hwnd, GWL_STYLE) & WS_TABSTOP) != 0, row.tabStop);
        const LOGFONTW font = fontOf(row.hwnd);
        EXPECT_STREQ(font.lfFaceName, row.face);
        EXPECT_EQ(font.lfHeight, row.height);
    }
    // SS_LEFT is zero, so it cannot be tested as a flag; the type bits are masked out and compared
    // whole.
    EXPECT_EQ(::GetWindowLongPtrW(settingsWindow->hintLabel.hwnd(), GWL_STYLE) & SS_TYPEMASK, SS_LEFT) << "word wrap";
}

TEST_F(SettingsWindowTest, OpensCentredOverTheMainWindowEvenOffTheScreen) {
    struct Case {
        int left, top;
    };
    // The negative position also pins down the rounding. With a main window 461 wide, (461 - 246)
    // / 2 is 107, giving a left edge of 208 for 101 and -194 for -301. Halving the sum of the
    // edges instead, (-301 + 160 - 246) / 2, would truncate towards zero to -193, while the
    // positive case would still give 208.
    for (const auto& c : {Case{101, 57}, Case{-301, -207}}) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        ::SetWindowPos(mainWindow->hwnd(), nullptr, c.left, c.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        RECT main;
        ::GetWindowRect(mainWindow->hwnd(), &main);
        // False for the first case and true for the second, so the box must be loaded from the
        // option at each opening rather than keep its earlier state.
        app.setDeleteZtmp(c.left < 0);
        open();
        ASSERT_TRUE(isOpen());
        EXPECT_EQ(settingsWindow->deleteZtmpBox.checked(), app.deleteZtmp());
        RECT self;
        ::GetWindowRect(settingsWindow->hwnd(), &self);
        // Truncating halves of the outer sizes (main 461x??, settings 246x114 here).
        EXPECT_EQ(self.left, (main.right - main.left - 246) / 2 + main.left);
        EXPECT_EQ(self.top, (main.bottom - main.top - 114) / 2 + main.top);
        settingsWindow->close();
        EXPECT_TRUE(isClosed());
    }
}

TEST_F(SettingsWindowTest, KeysAndButtonsApplyOrClose) {
    struct Case {
        const char* what;
        std::function<void()> act;
        bool stored;  // the option follows the toggled box
    };
    const std::vector<Case> cases{
        {"Escape on the check box", [&] { settingsWindow->deleteZtmpBox.focus(); pressKey(VK_ESCAPE); }, false},
        {"Escape on Применить", [&] { settingsWindow->applyButton.focus(); pressKey(VK_ESCAPE); }, false},
        {"Enter on the check box", [&] { settingsWindow->deleteZtmpBox.focus(); pressKey(VK_RETURN); }, true},
        {"Enter on Применить", [&] { settingsWindow->applyButton.focus(); pressKey(VK_RETURN); }, true},
        {"Enter on Закрыть окно presses that button",
         [&] { settingsWindow->closeButton.focus(); pressKey(VK_RETURN); }, false},
        // Held with Alt, the keys come as system keys and mean the same.
        {"Alt+Enter on the check box", [&] { settingsWindow->deleteZtmpBox.focus(); pressKey(VK_RETURN, true); }, true},
        {"Alt+Enter on Закрыть окно is not that button's press",
         [&] { settingsWindow->closeButton.focus(); pressKey(VK_RETURN, true); }, true},
        {"Alt+Escape on Применить", [&] { settingsWindow->applyButton.focus(); pressKey(VK_ESCAPE, true); }, false},
        {"Alt+F4, left to the system", [&] { settingsWindow->applyButton.focus(); pressKey(VK_F4, true); }, false},
        {"click Применить", [&] { ::SendMessageW(settingsWindow->applyButton.hwnd(), BM_CLICK, 0, 0); }, true},
        {"click Закрыть окно", [&] { ::SendMessageW(settingsWindow->closeButton.hwnd(), BM_CLICK, 0, 0); }, false},
        {"close box", [&] { ::SendMessageW(settingsWindow->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have stored true. Starting from false, the single click below always
        // checks the box, so a stored true can only mean that the case applied it.
        app.setDeleteZtmp(false);
        open();
        ASSERT_TRUE(isOpen());
        ::SendMessageW(settingsWindow->deleteZtmpBox.hwnd(), BM_CLICK, 0, 0);
        EXPECT_FALSE(app.deleteZtmp()) << "nothing changes before Apply";
        // The click on the box can move the focus there, so the key cases set their own focus
        // first.
        c.act();
        EXPECT_TRUE(isClosed());
        EXPECT_EQ(app.deleteZtmp(), c.stored);
        EXPECT_EQ(processEnds, 0) << "Escape in the settings window does not end the program";
    }
}

TEST_F(SettingsWindowTest, FocusIsRememberedBetweenOpenings) {
    open();
    EXPECT_EQ(::GetFocus(), settingsWindow->deleteZtmpBox.hwnd()) << "first opening";
    settingsWindow->closeButton.focus();
    pressKey(VK_RETURN);
    ASSERT_TRUE(isClosed());
    open();
    EXPECT_EQ(::GetFocus(), settingsWindow->closeButton.hwnd());
    // So Enter now closes without storing.
    ::SendMessageW(settingsWindow->deleteZtmpBox.hwnd(), BM_SETCHECK, BST_CHECKED, 0);
    // BM_SETCHECK ticks the box without simulating a click, so the focus stays on the close button
    // and Enter presses that.
    pressKey(VK_RETURN);
    EXPECT_TRUE(isClosed());
    EXPECT_FALSE(app.deleteZtmp());
}

// The steps form one sequence, each starting from the state the previous one left.
TEST_F(SettingsWindowTest, SystemCommandsActOnTheWholeApplication) {
    open();
    auto sys = [&](WPARAM command) { ::SendMessageW(settingsWindow->hwnd(), WM_SYSCOMMAND, command, 0); pump(); };

    // Nothing is minimised yet, so the command must have no effect; the same command after a
    // minimise acts as a restore.
    sys(SC_MAXIMIZE);
    EXPECT_FALSE(::IsZoomed(settingsWindow->hwnd())) << "never maximised";
    EXPECT_FALSE(::IsIconic(mainWindow->hwnd()));

    sys(SC_MINIMIZE);
    EXPECT_TRUE(::IsIconic(mainWindow->hwnd())) << "the application is minimised, not just this window";
    EXPECT_FALSE(mainWindow->isEnabled()) << "and the main window stays disabled";

    sys(SC_MAXIMIZE);
    EXPECT_FALSE(::IsIconic(mainWindow->hwnd())) << "maximise restores a minimised application";
    EXPECT_TRUE(settingsWindow->isVisible());

    // The taskbar's or the window manager's restore goes to the main window, disabled as it is.
    sys(SC_MINIMIZE);
    ::SendMessageW(mainWindow->hwnd(), WM_SYSCOMMAND, SC_RESTORE, 0);
    pump();
    EXPECT_FALSE(::IsIconic(mainWindow->hwnd())) << "restored from the taskbar";
    EXPECT_FALSE(mainWindow->isEnabled()) << "still disabled by the open settings window";
    EXPECT_TRUE(settingsWindow->isVisible());
    EXPECT_EQ(::GetActiveWindow(), settingsWindow->hwnd()) << "keys go to the settings window again";

    // The whole word is compared: a command with low bits set is not the application's minimise.
    sys(SC_MINIMIZE | 2);
    // The system ignores the low four bits of a system command, so its default handling may
    // minimise the settings window alone. That is why the window is restored before it is closed.
    EXPECT_FALSE(::IsIconic(mainWindow->hwnd()));
    ::ShowWindow(settingsWindow->hwnd(), SW_RESTORE);
    settingsWindow->close();
}

}  // namespace
}  // namespace tandemir::ui::test
