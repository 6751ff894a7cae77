// The main window as built: its controls read back from the real windows, the slot rules, keys,
// menu, texts and the exit path.
#include <gmock/gmock.h>

#include <cwchar>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "UiFixture.h"

#include <commctrl.h>

#include "ui/Texts.h"

namespace tandemir::ui::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The window is built before the test body starts, so it sees the settings as they stand after the
// base SetUp. Tests that must fill the registry, turn an option on or choose a DPI first use the
// plain UiFixture aliases further down and build the window themselves.
class MainWindowTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        build();
    }
};

// One expected control. Apart from what and hwnd, which say which control is meant, the fields
// hold figures to compare with the real window.
struct ControlRow {
    const char* what;
    HWND hwnd;
    const wchar_t* cls;
    std::wstring text;
    RECT rect;  // left, top, right, bottom at 96 DPI
    // Zero-based position among the window's children in z-order, counted over all of them,
    // including those Tab does not stop at.
    int tabOrder;
    bool tabStop;
    bool enabled;
    // Compared for Edit rows alone; in the other rows its value has no effect.
    bool readOnly;
    const wchar_t* face;
    // As in LOGFONT: a negative height is the height of the characters in pixels, without the
    // internal leading a positive one would include.
    int fontHeight;
    bool bold;
};

TEST_F(MainWindowTest, EveryControlIsWhereTheLayoutPutsIt) {
    ASSERT_EQ(mainWindow->dpi(), 96) << "the figures below are for 96 DPI";
    std::vector<ControlRow> rows;
    for (int n = 1; n <= 9; ++n) {
        // Rows are 24 pixels apart from y = 8, so slot 9 starts at 8 + 24 * 8 = 200 and its field
        // ends at 221, just above the progress bar at 224.
        const int y = 8 + 24 * (n - 1);
        // Three positions a slot: box, field, button. Slot 9 takes 24, 25 and 26, which leaves 27
        // for the progress bar and 28 for the start button.
        const int t = 3 * (n - 1);
        // Slots 1 and 2 are checked by the default settings, which enables them.
        const bool on = n <= 2;
        const SlotRow& slot = mainWindow->slot(n);
        // The box is enabled in an unchecked slot too, since it is the way to switch that slot on;
        // the field and the button follow `on`.
        rows.push_back({"check box", slot.checkBox.hwnd(), L"Button", L"Папка CS №" + std::to_wstring(n),
                        {8, y, 8 + 89, y + 17}, t, true, true, false, L"MS Sans Serif", -11, false});
        // Read-only even when enabled: the field shows a folder but takes no typing. An unchecked
        // slot's field keeps WS_TABSTOP and is skipped by Tab because it is disabled.
        rows.push_back({"folder field", slot.folderField.hwnd(), L"Edit", L"не выбрана", {104, y, 104 + 285, y + 21},
                        t + 1, true, on, true, L"MS Sans Serif", -11, false});
        rows.push_back({"browse button", slot.browseButton.hwnd(), L"Button", L"Обзор...", {392, y, 392 + 57, y + 21},
                        t + 2, true, on, false, L"MS Sans Serif", -11, false});
    }
    // It holds a place in the z-order but is no tab stop, so the start button is at 28 although
    // Tab never rests on 27.
    rows.push_back({"progress bar", mainWindow->progressBar.hwnd(), L"msctls_progress32", L"", {8, 224, 449, 249}, 27,
                    false, true, false, L"MS Sans Serif", -11, false});
    rows.push_back({"start button", mainWindow->startButton.hwnd(), L"Button", L"ЗАПУСТИТЬ СИНХРОНИЗАЦИЮ ПАПОК",
                    {8, 252, 449, 277}, 28, true, true, false, L"MS Sans Serif", -13, true});

    // Nine slots of three controls and two more make 29. A control missing from this list would be
    // found at its end, position 29, which no row expects, so it fails the tab order check below.
    const auto zOrder = childrenInZOrder(mainWindow->hwnd());
    ASSERT_EQ(zOrder.size(), rows.size()) << "no control more or less than the layout has";
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " " + narrow(row.text));
        EXPECT_EQ(className(row.hwnd), row.cls);
        EXPECT_EQ(windowText(row.hwnd), row.text);
        EXPECT_EQ(edges(rectInParent(row.hwnd)), edges(row.rect));
        // Tab walks the z-order, so the position in it is the tab order.
        EXPECT_EQ(std::find(zOrder.begin(), zOrder.end(), row.hwnd) - zOrder.begin(), row.tabOrder);
        const LONG_PTR style = ::GetWindowLongPtrW(row.hwnd, GWL_STYLE);
        EXPECT_EQ((style & WS_TABSTOP) != 0, row.tabStop);
        EXPECT_EQ(::IsWindowEnabled(row.hwnd) != FALSE, row.enabled);
        // The low bits of a window style mean something else in each class, so ES_READONLY can be
        // read from an edit control but not from a button or the progress bar.
        if (std::wstring(row.cls) == L"Edit") {
            EXPECT_EQ((style & ES_READONLY) != 0, row.readOnly);
        }
        const LOGFONTW font = fontOf(row.hwnd);
        EXPECT_STREQ(font.lfFaceName, row.face);
        EXPECT_EQ(font.lfHeight, row.fontHeight);
        EXPECT_EQ(font.lfWeight >= FW_BOLD, row.bold);
    }
}

TEST_F(MainWindowTest, WindowFrameCaptionAndProgress) {
    EXPECT_EQ(windowText(mainWindow->hwnd()), L"Тандемир (v1.1)");
    RECT client;
    ::GetClientRect(mainWindow->hwnd(), &client);
    // The client area ends a little past the last control: the start button's right edge is 449
    // and its bottom 277, which leaves margins of 6 and 5.
    EXPECT_EQ(client.right, 455);
    EXPECT_EQ(client.bottom, 282);
    const LONG_PTR style = ::GetWindowLongPtrW(mainWindow->hwnd(), GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "single fixed border";
    // A window class may name a system colour in place of a brush, as the colour's index plus one;
    // the one keeps index 0 apart from "no brush".
    EXPECT_EQ(::GetClassLongPtrW(mainWindow->hwnd(), GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    EXPECT_EQ(mainWindow->progressBar.minimum(), 0);
    EXPECT_EQ(mainWindow->progressBar.maximum(), 100);
    // The bar of a window that has run nothing yet is full, not empty.
    EXPECT_EQ(mainWindow->progressBar.position(), 100);
    // Centred on the work area of its monitor, not across the whole desktop of several.
    RECT r;
    ::GetWindowRect(mainWindow->hwnd(), &r);
    // GetMonitorInfoW fails unless cbSize is set first. MONITOR_DEFAULTTONULL gives no monitor for
    // a window that lies off all of them, so the assertion stops the test there instead of
    // measuring against some other screen.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(mainWindow->hwnd(), MONITOR_DEFAULTTONULL), &monitor));
    // One pixel of play, because the halves are taken in whole numbers and an odd width or height
    // loses half a pixel.
    EXPECT_NEAR((r.left + r.right) / 2, (monitor.rcWork.left + monitor.rcWork.right) / 2, 1);
    EXPECT_NEAR((r.top + r.bottom) / 2, (monitor.rcWork.top + monitor.rcWork.bottom) / 2, 1);
}

// BM_CLICK makes the button act as if pressed and notify its parent, so the window's own click
// handling runs here. Slot 1 goes from checked to unchecked and slot 9 the other way, which covers
// both directions.
TEST_F(MainWindowTest, SlotFieldAndButtonFollowTheCheckBoxAndKeepTheText) {
    auto enabled = [&](int n) {
        return std::pair(mainWindow->slot(n).folderField.isEnabled(), mainWindow->slot(n).browseButton.isEnabled());
    };
    mainWindow->slot(1).folderField.setText(L"Z:\\games\\cs");
    // A click by the user.
    ::SendMessageW(mainWindow->slot(1).checkBox.hwnd(), BM_CLICK, 0, 0);
    EXPECT_FALSE(mainWindow->slot(1).checkBox.checked());
    EXPECT_EQ(enabled(1), std::pair(false, false));
    EXPECT_EQ(mainWindow->slot(1).folderField.text(), L"Z:\\games\\cs");
    ::SendMessageW(mainWindow->slot(9).checkBox.hwnd(), BM_CLICK, 0, 0);
    EXPECT_EQ(enabled(9), std::pair(true, true));
    // The slots that were not clicked must stay as they were built.
    for (int n = 3; n <= 8; ++n) EXPECT_EQ(enabled(n), std::pair(false, false)) << n;
}

// The consequence for callers: after setChecked the slot's field and button still have to be
// brought in line by hand, as setSlot in the FindGames tests does by calling onSlotToggled.
TEST_F(MainWindowTest, ABoxSetFromCodeFiresNothingWhileAClickFiresItsHandler) {
    CheckBox& box = mainWindow->slot(9).checkBox;
    int clicks = 0;
    // This replaces whatever handler the box had, so the click below counts and does nothing else
    // to the slot.
    box.onClick = [&] { ++clicks; };
    box.setChecked(true);
    EXPECT_TRUE(box.checked());
    box.setChecked(false);
    EXPECT_FALSE(box.checked());
    EXPECT_EQ(clicks, 0);
    ::SendMessageW(box.hwnd(), BM_CLICK, 0, 0);
    EXPECT_TRUE(box.checked());
    EXPECT_EQ(clicks, 1);
}

// "Меню" keeps its five entries in their order; "Сервис" stands beside it. No entry has a shortcut.
TEST_F(MainWindowTest, MenuBarHasMenuAsItWasAndServiceBesideIt) {
    const HMENU bar = ::GetMenu(mainWindow->hwnd());
    ASSERT_NE(bar, nullptr);
    struct DropDown {
        std::wstring caption;
        std::vector<std::pair<UINT, std::wstring>> items;  // an empty text is a separator
    };
    // The command numbers are read from the window itself, so the table fixes the order, the texts
    // and which entry carries which number, but not the numbers' values.
    const std::vector<DropDown> expected{
        {L"Меню",
         {{mainWindow->settingsItem, L"Настройки"},
          {mainWindow->helpItem, L"Справка"},
          {mainWindow->aboutItem, L"О программе"},
          {mainWindow->separatorItem, L""},
          {mainWindow->exitItem, L"Выход"}}},
        {L"Сервис",
         {{mainWindow->previewItem, L"Проверить без изменений…"},
          {mainWindow->spaceItem, L"Место на диске…"},
          {mainWindow->detachItem, L"Отдельные копии для игры…"},
          {mainWindow->findGamesItem, L"Найти игры…"},
          {mainWindow->serviceSeparatorItem, L""},
          {mainWindow->verifyContentItem, L"Сравнивать содержимое перед заменой"},
          {mainWindow->withDownloadsItem, L"Брать и загруженное с серверов (cstrike_downloads)"},
          {mainWindow->guideSeparatorItem, L""},
          {mainWindow->guideItem, L"Руководство"}}},
    };
    ASSERT_EQ(::GetMenuItemCount(bar), static_cast<int>(expected.size()));
    // Shared by the captions and the entries. The longest text, the one about cstrike_downloads,
    // has 50 characters; one of 64 or more would come back cut and fail the comparison.
    wchar_t text[64];
    for (std::size_t d = 0; d < expected.size(); ++d) {
        SCOPED_TRACE(narrow(expected[d].caption));
        ::GetMenuStringW(bar, static_cast<UINT>(d), text, 64, MF_BYPOSITION);
        EXPECT_EQ(std::wstring(text), expected[d].caption);
        const HMENU menu = ::GetSubMenu(bar, static_cast<int>(d));
        const auto& items = expected[d].items;
        // An assertion, not an expectation: the loop below asks for entries by position and needs
        // the counts to agree.
        ASSERT_EQ(::GetMenuItemCount(menu), static_cast<int>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i) {
            MENUITEMINFOW info{};
            info.cbSize = sizeof(info);
            info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_STATE;
            info.dwTypeData = text;
            // The call reads cch as the room in the buffer and writes the text's length back, so
            // it has to be set anew for each entry.
            info.cch = 64;
            // A separator brings no text. Without this the buffer would still hold the previous
            // entry's caption, and the separator would not compare as empty.
            text[0] = 0;
            ASSERT_TRUE(::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info));
            EXPECT_EQ(info.wID, items[i].first);
            EXPECT_EQ(std::wstring(text), items[i].second);
            EXPECT_EQ((info.fType & MFT_SEPARATOR) != 0, items[i].second.empty());
            // A fresh key: only the comparison of bytes is on.
            EXPECT_EQ((info.fState & MFS_CHECKED) != 0, items[i].first == mainWindow->verifyContentItem);
        }
    }
}

TEST_F(MainWindowTest, HelpAndAboutAreShownFromTheMenu) {
    ::SendMessageW(mainWindow->hwnd(), WM_COMMAND, mainWindow->helpItem, 0);
    ::SendMessageW(mainWindow->hwnd(), WM_COMMAND, mainWindow->aboutItem, 0);
    // SendMessageW returns after the command is handled, and the dialogs object of the fixture
    // records a message instead of waiting for a player, so both are here in the order they were
    // asked for.
    ASSERT_EQ(dialogs.messages.size(), 2u);

    const auto& help = dialogs.messages[0];
    EXPECT_EQ(help.caption, L"Справка");
    EXPECT_EQ(help.icon, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(help.owner, mainWindow->hwnd());
    EXPECT_THAT(help.text, StartsWith(L"Описание:\r\nПрограмма, которая позволяет синхронизировать"));
    EXPECT_THAT(help.text, HasSubstr(L"\r\n\r\nРесурсы, которые будут синхронизироваться:\r\n"
                                     L"1. Все файлы в подпапке cstrike\\maps\r\n"));
    EXPECT_THAT(help.text, HasSubstr(L"7. Все wad файлы в подпапке cstrike\r\n\r\nТребования"));
    // The true minimum: the program calls what Windows 7 brought (FindExInfoBasic and more).
    EXPECT_THAT(help.text, HasSubstr(L"Требования по использованию программы:\r\n"
                                     L"1. Операционная система не ниже Windows 7\r\n"));
    // Counting both characters catches a line joined by a bare LF, which would leave the two
    // counts unequal.
    EXPECT_EQ(std::count(help.text.begin(), help.text.end(), L'\n'), 16) << "17 lines";
    EXPECT_EQ(std::count(help.text.begin(), help.text.end(), L'\r'), 16) << "joined by CR LF";

    const auto& about = dialogs.messages[1];
    EXPECT_EQ(about.caption, L"О программе");
    EXPECT_EQ(about.icon, static_cast<UINT>(MB_ICONINFORMATION));
    // The values after the author, the development tool and the contact are left out of the
    // comparison; the labels and the line count are what is held fixed.
    EXPECT_THAT(about.text, StartsWith(L"Версия: 1.1\r\nАвтор: "));
    EXPECT_THAT(about.text, HasSubstr(L"\r\nДата: 4 октября 2010\r\nСреда разработки: "));
    EXPECT_THAT(about.text, HasSubstr(L"\r\n\r\nПо всем вопросам можете обращаться в аську: "));
    EXPECT_EQ(std::count(about.text.begin(), about.text.end(), L'\n'), 5) << "six lines";
}

// Each way must reach the same end: the slots written to the registry and the process ended
// exactly once. A path that handled both the key and the close that follows it would count two.
TEST_F(MainWindowTest, EveryWayOutStoresTheSettingsAndEndsTheProcess) {
    struct Way {
        const char* name;
        std::function<void()> act;
    };
    // The actions look up mainWindow when they run, not when the table is made, so each works on
    // the window the loop has just built.
    const std::vector<Way> ways{
        {"Escape on a check box", [&] { mainWindow->slot(2).checkBox.focus(); pressKey(VK_ESCAPE); }},
        {"Escape on the start button",
         [&] { mainWindow->startButton.focus(); pressKey(VK_ESCAPE); }},
        {"Alt+Escape", [&] { mainWindow->slot(2).checkBox.focus(); pressKey(VK_ESCAPE, true); }},
        {"Alt+F4, left to the system", [&] { mainWindow->slot(2).checkBox.focus(); pressKey(VK_F4, true); }},
        {"menu item Выход", [&] { ::SendMessageW(mainWindow->hwnd(), WM_COMMAND, mainWindow->exitItem, 0); }},
        {"close box", [&] { ::SendMessageW(mainWindow->hwnd(), WM_CLOSE, 0, 0); }},
        {"taskbar Close while the window is disabled", [&] {
             // Disabling a window keeps mouse and keyboard input from it but not messages sent to
             // it, so SC_CLOSE still arrives and has to be obeyed.
             mainWindow->setEnabled(false);
             ::SendMessageW(mainWindow->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
             mainWindow->setEnabled(true);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A fresh store each time: the real one is written once and closed.
        registry.values.clear();
        store = std::make_unique<settings::SettingsStore>(registry.access());
        mainWindow.reset();
        settingsWindow.reset();
        build();
        // Slot 7 is neither checked nor filled by default, so finding these values in the emptied
        // registry shows that this way out wrote them.
        mainWindow->slot(7).checkBox.setChecked(true);
        mainWindow->slot(7).folderField.setText(L"Z:\\игры\\cs");
        // The counter belongs to the fixture and would otherwise carry over the ends of the ways
        // already tried.
        processEnds = 0;
        way.act();
        EXPECT_EQ(processEnds, 1);
        EXPECT_EQ(registry.values["CheckBox7"], settings::MemoryValue::integer(1));
        EXPECT_EQ(registry.values["Edit7"], settings::MemoryValue::string("Z:\\игры\\cs"));
        // An option that is off is written as 0, not left out.
        EXPECT_EQ(registry.values["isDeleteZTMP"], settings::MemoryValue::integer(0));
    }
}

// Windows ending the session ends the program without a close: the settings are written when the
// end is certain, and a query that another program may still refuse writes nothing yet.
TEST_F(MainWindowTest, EndingTheSessionStoresTheSettings) {
    mainWindow->slot(7).checkBox.setChecked(true);
    mainWindow->slot(7).folderField.setText(L"Z:\\игры\\cs");
    // TRUE agrees to the end of the session; FALSE would hold up the shutdown.
    EXPECT_EQ(::SendMessageW(mainWindow->hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
    // Looked up with find, because operator[] would create the missing key and spoil the very
    // thing being checked.
    EXPECT_TRUE(registry.values.find("Edit7") == registry.values.end()) << "not yet: the end may be cancelled";
    ::SendMessageW(mainWindow->hwnd(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(registry.values["CheckBox7"], settings::MemoryValue::integer(1));
    EXPECT_EQ(registry.values["Edit7"], settings::MemoryValue::string("Z:\\игры\\cs"));
    EXPECT_EQ(processEnds, 0) << "the system ends the program itself";
}

TEST_F(MainWindowTest, OtherKeysAreLeftToTheControls) {
    mainWindow->slot(3).checkBox.focus();
    // None of these may close the program or bring up a message such as the help, F1 included.
    for (WPARAM key : {WPARAM{VK_RETURN}, WPARAM{'A'}, WPARAM{VK_F1}}) pressKey(key);
    EXPECT_EQ(processEnds, 0);
    EXPECT_TRUE(dialogs.messages.empty());
    // Tab follows the slot rows; disabled fields and buttons are passed over.
    mainWindow->slot(2).checkBox.focus();
    // Slot 2 is checked by default, so its field and button both take the focus. Slot 3 is not, so
    // from its box Tab goes straight to the box of slot 4.
    pressKey(VK_TAB);
    EXPECT_EQ(::GetFocus(), mainWindow->slot(2).folderField.hwnd());
    pressKey(VK_TAB);
    EXPECT_EQ(::GetFocus(), mainWindow->slot(2).browseButton.hwnd());
    pressKey(VK_TAB);
    EXPECT_EQ(::GetFocus(), mainWindow->slot(3).checkBox.hwnd());
    pressKey(VK_TAB);
    EXPECT_EQ(::GetFocus(), mainWindow->slot(4).checkBox.hwnd());
}

// What the field's tooltip shows over the field, or none while it shows nothing there.
std::optional<std::wstring> tipOver(const Edit& field) {
    TOOLINFOW tool{};
    // The size of the structure without its last, later field, which older and newer versions of
    // the common controls both accept.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    // A tooltip knows a tool by the pair of window and id. Here that is the field's parent and the
    // field's own handle, so this finds the field's tool and not the one for its place on the
    // form.
    tool.hwnd = ::GetParent(field.hwnd());
    tool.uId = reinterpret_cast<UINT_PTR>(field.hwnd());
    std::wstring text(4096, L'\0');
    tool.lpszText = text.data();
    // The call fails when no such tool is registered, which is how a field whose text fits looks
    // from here.
    if (!::SendMessageW(field.tipWindow(), TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) return std::nullopt;
    // The call above fills in the whole structure, so the pointer is set to our buffer again
    // before the text is asked for.
    tool.lpszText = text.data();
    ::SendMessageW(field.tipWindow(), TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
    // Cuts the string at its terminator; the rest of the 4096 characters are zeros that would make
    // the comparison with the expected text fail.
    text.resize(std::wcslen(text.c_str()));
    return text;
}

TEST_F(MainWindowTest, AFolderTooLongForItsFieldIsShownWholeOnHover) {
    // Two long paths that differ only at the end look alike in their fields.
    std::wstring deep = L"C:\\Games";
    // Twelve parts bring the path to 274 characters, far more than a field 285 pixels wide can
    // show. The folder need not exist: setText just displays it.
    for (int i = 0; i < 12; ++i) deep += L"\\Очень длинная папка " + std::to_wstring(i);
    struct Case {
        const wchar_t* what;
        int slot;
        std::wstring text;
        bool tip;
    };
    // The order matters, as the cases share one window: the second must replace the first one's
    // tip in slot 1, and the third must take it away again.
    const std::vector<Case> cases{
        {L"long, slot checked", 1, deep + L"\\cs1", true},
        {L"another long one differing at the end", 1, deep + L"\\cs2", true},
        {L"short again: the tip goes", 1, L"C:\\Games\\cs", false},
        {L"long in an unchecked, disabled slot", 6, deep + L"\\cs6", true},
        {L"не выбрана", 6, L"не выбрана", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.what));
        Edit& field = mainWindow->slot(c.slot).folderField;
        // The tooltip window is there from the start, even while the text fits; what comes and
        // goes is the tools registered in it.
        ASSERT_NE(field.tipWindow(), nullptr);
        field.setText(c.text);
        EXPECT_EQ(field.textFits(), !c.tip);
        EXPECT_EQ(tipOver(field), c.tip ? std::optional<std::wstring>(c.text) : std::nullopt);
        // Both tools come and go together. One left behind would go on showing a folder the field
        // no longer holds.
        EXPECT_EQ(::SendMessageW(field.tipWindow(), TTM_GETTOOLCOUNT, 0, 0), c.tip ? 2 : 0)
            << "the field and its place on the form, for when the field is disabled";
    }
}

// The test above reads what is registered; this one checks that the tip really comes up. A
// disabled window gets no mouse messages, the form beneath it does, and so the tip needs a second
// tool on the form.
TEST_F(MainWindowTest, TheTipAppearsUnderTheMouseOverAnEnabledOrDisabledField) {
    std::wstring deep = L"C:\\Games";
    for (int i = 0; i < 12; ++i) deep += L"\\Очень длинная папка " + std::to_wstring(i);
    for (int n : {1, 6}) {  // slot 1 is checked, slot 6 not: its field is disabled
        SCOPED_TRACE(n);
        Edit& field = mainWindow->slot(n).folderField;
        field.setText(deep);
        ASSERT_EQ(field.isEnabled(), n == 1);
        RECT r;
        ::GetWindowRect(field.hwnd(), &r);
        const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ::SetCursorPos(centre.x, centre.y);
        // The mouse message goes where the system would send it: a disabled field's to the form.
        const HWND receiver = field.isEnabled() ? field.hwnd() : mainWindow->hwnd();
        POINT inReceiver = centre;
        ::ScreenToClient(receiver, &inReceiver);
        ::PostMessageW(receiver, WM_MOUSEMOVE, 0, MAKELPARAM(inReceiver.x, inReceiver.y));
        // The tip comes after a hover delay run by a timer, so messages must be pumped until it
        // shows; five seconds is the limit, not the usual wait.
        EXPECT_TRUE(pumpUntil([&] { return ::IsWindowVisible(field.tipWindow()) != FALSE; }, std::chrono::seconds(5)));
        ::SetCursorPos(0, 0);
        ::PostMessageW(mainWindow->hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(0, 0));
        // The result is not checked: this just lets the first tip go before the mouse moves to the
        // next field.
        pumpUntil([&] { return !::IsWindowVisible(field.tipWindow()); }, std::chrono::seconds(5));
    }
}

// Set by a hook on this thread when a window enters a menu's loop.
HWND enteredMenuLoop = nullptr;

// Sees messages sent to windows of this thread before their procedures do. A hook procedure is a
// plain function and cannot capture, hence the global it writes to.
LRESULT CALLBACK watchMenuLoop(int code, WPARAM wParam, LPARAM lParam) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    // lParam points to a CWPSTRUCT when code is HC_ACTION, so the code is tested before the
    // structure is read.
    if (code == HC_ACTION && call->message == WM_ENTERMENULOOP) enteredMenuLoop = call->hwnd;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(MainWindowTest, AltAloneStillOpensTheMenuBar) {
    // Alt comes as a system key, which the window's key handling now sees first: left alone, it
    // reaches the system, which enters the menu bar; Escape then leaves the menu, not the program.
    enteredMenuLoop = nullptr;
    // With a thread of this process and a procedure in this program, the hook needs no module
    // handle.
    const HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, watchMenuLoop, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // Should the menu not take the Escape, it is closed from here rather than waiting for ever.
    const UINT_PTR guard = ::SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) { ::EndMenu(); });
    mainWindow->slot(3).checkBox.focus();
    // The keys are posted, not sent, so that they pass through the message loop, where the window
    // handles keys. Bit 29 marks Alt as held; the top two bits of 0xC0000001 mark a key that was
    // down and is now released.
    const HWND focus = ::GetFocus();
    ::PostMessageW(focus, WM_SYSKEYDOWN, VK_MENU, LPARAM{1} << 29 | 1);
    ::PostMessageW(focus, WM_SYSKEYUP, VK_MENU, static_cast<LPARAM>(0xC0000001u));
    ::PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 1);
    ::PostMessageW(focus, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0000001u));
    // The menu's loop runs inside this call and takes the queued Escape itself.
    pump();
    ::KillTimer(nullptr, guard);
    ::UnhookWindowsHookEx(hook);
    // The focus was on a check box, yet it is the main window, the owner of the menu bar, that
    // enters the loop.
    EXPECT_EQ(enteredMenuLoop, mainWindow->hwnd());
    EXPECT_EQ(processEnds, 0) << "the Escape was the menu's";
}

using MainWindowDpiTest = UiFixture;

TEST_F(MainWindowDpiTest, FiguresAndFontsScaleWithTheDpi) {
    // At 144 DPI every 96-DPI figure is half as large again.
    store = std::make_unique<settings::SettingsStore>(registry.access());
    // The DPI is given outright, so the figures do not depend on the screen the test runs on.
    MainWindow window({.app = app, .fs = *fs, .settings = *store, .dialogs = dialogs,
                       .endProcess = [] {}, .dpi = 144});
    RECT client;
    ::GetClientRect(window.hwnd(), &client);
    EXPECT_EQ(client.right, 683);  // 455 * 1.5, rounded
    EXPECT_EQ(client.bottom, 423);
    const RECT edit9 = rectInParent(window.slot(9).folderField.hwnd());
    EXPECT_EQ(edit9.left, 156);
    EXPECT_EQ(edit9.top, 300);  // (8 + 24 * 8) * 1.5
    // 285 * 1.5 = 427.5, and halves go up; the height likewise, 21 * 1.5 = 31.5 to 32.
    EXPECT_EQ(edit9.right - edit9.left, 428);
    EXPECT_EQ(edit9.bottom - edit9.top, 32);
    // Scaled from the 96-DPI pixel height and rounded away from zero: -11 * 1.5 = -16.5 gives -17,
    // and the button's -13 * 1.5 = -19.5 gives -20.
    EXPECT_EQ(fontOf(window.slot(9).folderField.hwnd()).lfHeight, -17);
    EXPECT_EQ(fontOf(window.startButton.hwnd()).lfHeight, -20);
}

using MainWindowLoadTest = UiFixture;

TEST_F(MainWindowLoadTest, StoredSlotsAreShownWhenTheWindowIsBuilt) {
    // A checked box enables its slot; a stored folder that exists fills its field even when its
    // slot is unchecked; one that is gone leaves "не выбрана", and that is what the exit stores.
    using settings::MemoryValue;
    TempFolder temp;
    const std::string game = narrow(temp.folder(L"игра").wstring());
    // Slot 6 has a folder but no stored check, and slot 7 a folder that does not exist; slots 1 to
    // 4 have nothing stored at all.
    registry.values = {{"CheckBox5", MemoryValue::integer(1)},
                       {"Edit5", MemoryValue::string(game)},
                       {"Edit6", MemoryValue::string(game)},
                       {"Edit7", MemoryValue::string("Z:\\нет такой папки")},
                       {"isDeleteZTMP", MemoryValue::integer(1)}};
    build();
    const MainWindow& window = *mainWindow;
    EXPECT_FALSE(window.slot(1).checkBox.checked()) << "the default applies only when nothing was checked";
    EXPECT_TRUE(window.slot(5).checkBox.checked());
    EXPECT_TRUE(window.slot(5).folderField.isEnabled());
    EXPECT_TRUE(window.slot(5).browseButton.isEnabled());
    EXPECT_EQ(narrow(window.slot(5).folderField.text()), game);
    EXPECT_EQ(narrow(window.slot(6).folderField.text()), game);
    EXPECT_FALSE(window.slot(6).folderField.isEnabled());
    EXPECT_EQ(window.slot(7).folderField.text(), L"не выбрана");
    EXPECT_TRUE(app.deleteZtmp());

    // The fixture counts the end of the process instead of carrying it out, so the call returns
    // and the registry can be read.
    mainWindow->saveSettingsAndExit();
    EXPECT_EQ(processEnds, 1);
    // The folder of an unchecked slot survives the round trip. at() throws for a missing key, so a
    // value dropped from the registry cannot pass unnoticed.
    EXPECT_EQ(registry.values.at("Edit6"), MemoryValue::string(game));
    EXPECT_EQ(registry.values.at("Edit7"), MemoryValue::string("не выбрана"));
}

TEST_F(MainWindowLoadTest, AnOptionAlreadyOnIsNotTurnedOffByTheLoad) {
    registry.values = {{"isDeleteZTMP", settings::MemoryValue::integer(0)}};
    // Set before the window is built, as the load happens during build(). A stored 1 turns the
    // option on, as the test above shows; a stored 0 leaves it as it is.
    app.setDeleteZtmp(true);
    build();
    EXPECT_TRUE(app.deleteZtmp());
}

// Names instead of numbers, so a failed comparison of phases can be read. There is no default
// case, which lets the compiler warn when a phase is added but not named here.
const char* phaseName(RunPhase phase) {
    switch (phase) {
        case RunPhase::Idle: return "Idle";
        case RunPhase::Checking: return "Checking";
        case RunPhase::Linking: return "Linking";
        case RunPhase::Reporting: return "Reporting";
        case RunPhase::Finishing: return "Finishing";
        case RunPhase::Stopping: return "Stopping";
        case RunPhase::Closing: return "Closing";
        case RunPhase::Ended: return "Ended";
    }
    return "?";
}

// The events as the run and the window deliver them, and the phases they lead through from Idle.
TEST(RunPhases, EachWayARunCanGo) {
    using enum RunEvent;
    // There is one phase for each event, so an event that changes nothing repeats the phase before
    // it.
    struct Case {
        const char* what;
        std::vector<RunEvent> events;
        std::vector<std::string> phases;
    };
    // A close moves the phase while the run is linking, where it must wait for a stop: Linking to
    // Stopping, then Closing, then Ended. During the checks or under a message the phase stays
    // put. WorkerEnded leads back to Idle unless the run is Closing, when it leads to Ended.
    const Case cases[] = {
        {"a run that links and says so", {Started, Locked, MessageShown, Unlocked, WorkerEnded},
         {"Checking", "Linking", "Reporting", "Finishing", "Idle"}},
        {"a check refuses", {Started, MessageShown, WorkerEnded}, {"Checking", "Checking", "Idle"}},
        {"no worker thread", {Started, NotStarted}, {"Checking", "Idle"}},
        {"the worker throws while linking: its end unlocks", {Started, Locked, WorkerEnded},
         {"Checking", "Linking", "Idle"}},
        {"a close during the checks ends the program at once", {Started, CloseRequested},
         {"Checking", "Checking"}},
        {"a close while linking waits for the stop", {Started, Locked, CloseRequested, Unlocked, WorkerEnded},
         {"Checking", "Linking", "Stopping", "Closing", "Ended"}},
        {"a close, then the first link fails", {Started, Locked, CloseRequested, MessageShown, Unlocked, WorkerEnded},
         {"Checking", "Linking", "Stopping", "Closing", "Closing", "Ended"}},
        {"a second close while stopping", {Started, Locked, CloseRequested, CloseRequested},
         {"Checking", "Linking", "Stopping", "Stopping"}},
        {"a close once the message is up ends the program at once", {Started, Locked, MessageShown, CloseRequested},
         {"Checking", "Linking", "Reporting", "Reporting"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunPhase phase = RunPhase::Idle;
        std::vector<std::string> phases;
        for (RunEvent event : c.events) {
            // The next phase follows from the current one and the event alone, so the whole table
            // runs without a window or a worker thread.
            phase = nextRunPhase(phase, event);
            phases.push_back(phaseName(phase));
        }
        EXPECT_EQ(phases, c.phases);
    }
}

// What reaches the player is Russian: the window layer's own texts as they are, memory running out
// in words, the runtime's English behind a Russian lead; each gets a full stop only after characters
// above it.
TEST(Application, ExceptionTextIsRussianAndGetsAFullStopOnlyAfterCharactersAboveIt) {
    struct Case {
        std::exception_ptr error;
        const wchar_t* shown;
    };
    // The character compared with is the full stop itself, code 46. The last letter of "Готово"
    // lies above it and gets a stop; a comma is 44 and a stop is not above itself, so those two
    // texts stay as they are, and an empty text has no last character to judge by.
    const Case cases[] = {
        {std::make_exception_ptr(WindowError(texts::kCannotCreateWindow)), L"Не удалось создать окно."},
        {std::make_exception_ptr(WindowError("Готово")), L"Готово."},
        {std::make_exception_ptr(WindowError("ends in a stop.")), L"ends in a stop."},
        {std::make_exception_ptr(WindowError("ends in a comma,")), L"ends in a comma,"},
        {std::make_exception_ptr(WindowError("")), L""},
        {std::make_exception_ptr(std::bad_alloc()), L"Не хватает памяти."},
        {std::make_exception_ptr(std::runtime_error("Resource temporarily unavailable")),
         L"Внутренняя ошибка программы: Resource temporarily unavailable."},
        {std::make_exception_ptr(42), L""},  // not one of ours: empty
    };
    for (const auto& c : cases) EXPECT_EQ(Application::exceptionText(c.error), c.shown);
}

}  // namespace
}  // namespace tandemir::ui::test
