#include "SettingsWindow.h"

#include "Texts.h"

namespace tandemir::ui {

SettingsWindow::SettingsWindow(SettingsWindowContext context) : context_(context) {
    // Owned by the main window: minimising that one hides this one too, and it stays above it.
    create({.caption = texts::kSettingsWindowCaption,
            .width = kWidth,
            .height = kHeight,
            .clientSize = false,
            .style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
            .owner = context_.mainWindow.hwnd(),
            .keyPreview = true,
            // The program's icon, as the main window shows it.
            .icon = reinterpret_cast<HICON>(::SendMessageW(context_.mainWindow.hwnd(), WM_GETICON, ICON_BIG, 0))});
    setFont(makeFont({.face = L"MS Sans Serif", .height = -11}));
    deleteZtmpBox.create(*this, {.bounds = {15, 8, 212, 17}, .caption = texts::kDeleteZtmpBox});
    hintLabel.create(*this, {.bounds = {32, 24, 164, 13}, .caption = texts::kDeleteZtmpHint, .wordWrap = true});
    applyButton.create(*this, {.bounds = {42, 48, 75, 25}, .caption = texts::kApplyButton});
    closeButton.create(*this, {.bounds = {122, 48, 74, 25}, .caption = texts::kCloseButton});
    closeButton.setFont(makeFont({.face = L"Arial", .height = -9}));
    applyButton.onClick = [this] { apply(); };
    closeButton.onClick = [this] { close(); };
}

void SettingsWindow::open() {
    // The option itself changes only on Apply.
    deleteZtmpBox.setChecked(context_.app.deleteZtmp());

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
    if (!focus || !::IsWindowEnabled(focus)) focus = deleteZtmpBox.hwnd();
    ::SetFocus(focus);
}

void SettingsWindow::apply() {
    context_.app.setDeleteZtmp(deleteZtmpBox.checked());
    close();
}

void SettingsWindow::close() {
    const HWND focus = ::GetFocus();
    if (focus && ::IsChild(hwnd(), focus)) rememberFocus(focus);
    // Enabled first, so that hiding this window hands activation back to the main one.
    context_.mainWindow.setEnabled(true);
    hide();
}

bool SettingsWindow::onKeyDown(WPARAM key) {
    // Whole key codes, whatever modifiers are held.
    if (key == VK_ESCAPE) {
        close();
        return true;
    }
    if (key == VK_RETURN) {
        apply();
        return true;
    }
    return false;
}

LRESULT SettingsWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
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
