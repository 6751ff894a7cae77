#include "SettingsWindow.h"

namespace tandemir::ui {

TForm2* Form2 = nullptr;

TForm2::TForm2(Form2Context context) : context_(context) {
    // Owned by the main window: minimising that one hides this one too, and it stays above it.
    create({.caption = L"Настройки",
            .width = kWidth,
            .height = kHeight,
            .clientSize = false,
            .style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
            .owner = context_.mainWindow.hwnd(),
            .keyPreview = true});
    setFont(makeFont({.face = L"MS Sans Serif", .height = -11}));
    CheckBox_DeleteZTMP.create(*this, {.bounds = {15, 8, 212, 17}, .caption = L"Удалять файлы с расширением .ztmp"});
    Label1.create(*this, {.bounds = {32, 24, 164, 13}, .caption = L"(они Вам совершенно не нужны)", .wordWrap = true});
    Button1.create(*this, {.bounds = {42, 48, 75, 25}, .caption = L"Применить"});
    Button2.create(*this, {.bounds = {122, 48, 74, 25}, .caption = L"Закрыть окно"});
    Button2.setFont(makeFont({.face = L"Arial", .height = -9}));
    Button1.onClick = [this] { Button1Click(); };
    Button2.onClick = [this] { Button2Click(); };
}

TForm2::~TForm2() {
    if (Form2 == this) Form2 = nullptr;
}

void TForm2::Open() {
    // Set without firing anything: the box has no handler, the option changes only on Apply.
    ::SendMessageW(CheckBox_DeleteZTMP.hwnd(), BM_SETCHECK, context_.isDeleteZTMP ? BST_CHECKED : BST_UNCHECKED, 0);

    RECT main;
    RECT self;
    ::GetWindowRect(context_.mainWindow.hwnd(), &main);
    ::GetWindowRect(hwnd(), &self);
    const int mainWidth = main.right - main.left;
    const int mainHeight = main.bottom - main.top;
    const int width = self.right - self.left;
    const int height = self.bottom - self.top;
    // Integer division truncating toward zero, and no clamping to the screen: a main window
    // dragged off the edge takes this one along.
    const int left = (mainWidth - width) / 2 + main.left;
    const int top = (mainHeight - height) / 2 + main.top;
    ::SetWindowPos(hwnd(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    context_.mainWindow.setEnabled(false);
    show(SW_SHOW);
    // The first opening starts on the check box; later ones where the focus was when it closed.
    HWND focus = rememberedFocus();
    if (!focus || !::IsWindowEnabled(focus)) focus = CheckBox_DeleteZTMP.hwnd();
    ::SetFocus(focus);
}

void TForm2::ApplySettings() {
    context_.isDeleteZTMP = CheckBox_DeleteZTMP.checked();
    CloseSettings();
}

void TForm2::CloseSettings() {
    const HWND focus = ::GetFocus();
    if (focus && ::IsChild(hwnd(), focus)) rememberFocus(focus);
    // Enabled first, so that hiding this window hands activation back to the main one.
    context_.mainWindow.setEnabled(true);
    hide();
}

bool TForm2::FormKeyDown(WPARAM key) {
    // Whole key codes, whatever modifiers are held.
    if (key == VK_ESCAPE) {
        CloseSettings();
        return true;
    }
    if (key == VK_RETURN) {
        ApplySettings();
        return true;
    }
    return false;
}

LRESULT TForm2::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND) {
        // The whole command word is compared, low bits included.
        if (wParam == SC_MINIMIZE) {
            context_.app.minimize();
            return 0;
        }
        if (wParam == SC_MAXIMIZE) {
            if (context_.app.isMinimized()) context_.app.restore();
            return 0;
        }
        return defaultProc(message, wParam, lParam);
    }
    return Form::handleMessage(message, wParam, lParam);
}

}  // namespace tandemir::ui
