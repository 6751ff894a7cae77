// The settings window: layout, opening over the main window, keys, system commands, focus memory.
#include <gmock/gmock.h>

#include "UiFixture.h"

namespace tandemir::ui::test {
namespace {

class Form2Test : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        build();
    }
    void open() {
        ::SendMessageW(form1->hwnd(), WM_COMMAND, form1->MenuItem_Settings, 0);
        pump();
    }
    bool isOpen() const { return form2->isVisible() && !form1->isEnabled(); }
    bool isClosed() const { return !form2->isVisible() && form1->isEnabled(); }
};

TEST_F(Form2Test, ControlsAndFrame) {
    EXPECT_FALSE(form2->isVisible()) << "hidden until opened";
    EXPECT_EQ(windowText(form2->hwnd()), L"Настройки");
    RECT r;
    ::GetWindowRect(form2->hwnd(), &r);
    EXPECT_EQ(r.right - r.left, 246);
    EXPECT_EQ(r.bottom - r.top, 114);
    const LONG_PTR style = ::GetWindowLongPtrW(form2->hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_THICKFRAME) << "resizable border";
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);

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
    const std::vector<Row> rows{
        {form2->CheckBox_DeleteZTMP.hwnd(), L"Button", L"Удалять файлы с расширением .ztmp", {15, 8, 227, 25}, 0, true,
         L"MS Sans Serif", -11},
        {form2->Label1.hwnd(), L"Static", L"(они Вам совершенно не нужны)", {32, 24, 196, 37}, 1, false,
         L"MS Sans Serif", -11},
        {form2->Button1.hwnd(), L"Button", L"Применить", {42, 48, 117, 73}, 2, true, L"MS Sans Serif", -11},
        {form2->Button2.hwnd(), L"Button", L"Закрыть окно", {122, 48, 196, 73}, 3, true, L"Arial", -9},
    };
    const auto zOrder = childrenInZOrder(form2->hwnd());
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
    EXPECT_EQ(::GetWindowLongPtrW(form2->Label1.hwnd(), GWL_STYLE) & SS_TYPEMASK, SS_LEFT) << "word wrap";
}

TEST_F(Form2Test, OpensCentredOverTheMainWindowEvenOffTheScreen) {
    struct Case {
        int left, top;
    };
    for (const auto& c : {Case{101, 57}, Case{-301, -207}}) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        ::SetWindowPos(form1->hwnd(), nullptr, c.left, c.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        RECT main;
        ::GetWindowRect(form1->hwnd(), &main);
        isDeleteZTMP = c.left < 0;
        open();
        ASSERT_TRUE(isOpen());
        EXPECT_EQ(form2->CheckBox_DeleteZTMP.checked(), isDeleteZTMP);
        RECT self;
        ::GetWindowRect(form2->hwnd(), &self);
        // Truncating halves of the outer sizes (main 461x??, settings 246x114 here).
        EXPECT_EQ(self.left, (main.right - main.left - 246) / 2 + main.left);
        EXPECT_EQ(self.top, (main.bottom - main.top - 114) / 2 + main.top);
        form2->CloseSettings();
        EXPECT_TRUE(isClosed());
    }
}

TEST_F(Form2Test, KeysAndButtonsApplyOrClose) {
    struct Case {
        const char* what;
        std::function<void()> act;
        bool stored;  // isDeleteZTMP follows the toggled box
    };
    const std::vector<Case> cases{
        {"Escape on the check box", [&] { form2->CheckBox_DeleteZTMP.focus(); pressKey(VK_ESCAPE); }, false},
        {"Escape on Применить", [&] { form2->Button1.focus(); pressKey(VK_ESCAPE); }, false},
        {"Enter on the check box", [&] { form2->CheckBox_DeleteZTMP.focus(); pressKey(VK_RETURN); }, true},
        {"Enter on Применить", [&] { form2->Button1.focus(); pressKey(VK_RETURN); }, true},
        {"Enter on Закрыть окно presses that button", [&] { form2->Button2.focus(); pressKey(VK_RETURN); }, false},
        {"click Применить", [&] { ::SendMessageW(form2->Button1.hwnd(), BM_CLICK, 0, 0); }, true},
        {"click Закрыть окно", [&] { ::SendMessageW(form2->Button2.hwnd(), BM_CLICK, 0, 0); }, false},
        {"close box", [&] { ::SendMessageW(form2->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        isDeleteZTMP = false;
        open();
        ASSERT_TRUE(isOpen());
        ::SendMessageW(form2->CheckBox_DeleteZTMP.hwnd(), BM_CLICK, 0, 0);
        EXPECT_FALSE(isDeleteZTMP) << "nothing changes before Apply";
        c.act();
        EXPECT_TRUE(isClosed());
        EXPECT_EQ(isDeleteZTMP, c.stored);
        EXPECT_EQ(processEnds, 0) << "Escape in the settings window does not end the program";
    }
}

TEST_F(Form2Test, FocusIsRememberedBetweenOpenings) {
    open();
    EXPECT_EQ(::GetFocus(), form2->CheckBox_DeleteZTMP.hwnd()) << "first opening";
    form2->Button2.focus();
    pressKey(VK_RETURN);
    ASSERT_TRUE(isClosed());
    open();
    EXPECT_EQ(::GetFocus(), form2->Button2.hwnd());
    // So Enter now closes without storing.
    ::SendMessageW(form2->CheckBox_DeleteZTMP.hwnd(), BM_SETCHECK, BST_CHECKED, 0);
    pressKey(VK_RETURN);
    EXPECT_TRUE(isClosed());
    EXPECT_FALSE(isDeleteZTMP);
}

TEST_F(Form2Test, SystemCommandsActOnTheWholeApplication) {
    open();
    auto sys = [&](WPARAM command) { ::SendMessageW(form2->hwnd(), WM_SYSCOMMAND, command, 0); pump(); };

    sys(SC_MAXIMIZE);
    EXPECT_FALSE(::IsZoomed(form2->hwnd())) << "never maximised";
    EXPECT_FALSE(::IsIconic(form1->hwnd()));

    sys(SC_MINIMIZE);
    EXPECT_TRUE(::IsIconic(form1->hwnd())) << "the application is minimised, not just this window";
    EXPECT_FALSE(form1->isEnabled()) << "and the main window stays disabled";

    sys(SC_MAXIMIZE);
    EXPECT_FALSE(::IsIconic(form1->hwnd())) << "maximise restores a minimised application";
    EXPECT_TRUE(form2->isVisible());

    // The whole word is compared: a command with low bits set is not the application's minimise.
    sys(SC_MINIMIZE | 2);
    EXPECT_FALSE(::IsIconic(form1->hwnd()));
    ::ShowWindow(form2->hwnd(), SW_RESTORE);
    form2->CloseSettings();
}

}  // namespace
}  // namespace tandemir::ui::test
