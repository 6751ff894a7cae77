#include "DetachChoiceWindow.h"

#include "Texts.h"
#include "base/WinText_win.h"

namespace tandemir::ui {

DetachChoiceWindow::DetachChoiceWindow(DetachChoiceContext context) : context_(std::move(context)) {
    create({.caption = texts::kDetachChoiceCaption,
            .width = kWidth,
            .height = kHeight,
            .style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
            .owner = context_.mainWindow.hwnd(),
            .keyPreview = true,
            .icon = reinterpret_cast<HICON>(::SendMessageW(context_.mainWindow.hwnd(), WM_GETICON, ICON_BIG, 0))});
    setFont(makeFont({.face = L"MS Sans Serif", .height = -11}));
    hintLabel.create(*this, {.bounds = {8, 8, kWidth - 16, 13}, .caption = texts::kDetachChoiceHint});
    for (int n = 1; n <= kSlotCount; ++n) {
        slotButtons[static_cast<std::size_t>(n - 1)].create(
            *this, {.bounds = {16, 30 + 20 * (n - 1), kWidth - 24, 17}, .firstOfGroup = n == 1});
    }
    nextButton.create(*this, {.bounds = {kWidth - 176, kHeight - 33, 80, 25}, .caption = texts::kNextButton});
    cancelButton.create(*this, {.bounds = {kWidth - 88, kHeight - 33, 80, 25}, .caption = texts::kCancelButton});
    nextButton.onClick = [this] { next(); };
    cancelButton.onClick = [this] { close(); };
}

void DetachChoiceWindow::open(const SlotSnapshot& slots) {
    bool chosen = false;
    for (int n = 1; n <= kSlotCount; ++n) {
        RadioButton& button = slotButtons[static_cast<std::size_t>(n - 1)];
        const SlotState& slot = slots[static_cast<std::size_t>(n - 1)];
        button.setText(texts::slotCaption(n) + L": " + widen(slot.folder));
        button.setEnabled(slot.checked);
        button.setChecked(slot.checked && !chosen);
        chosen = chosen || slot.checked;
    }
    centreOver(context_.mainWindow.hwnd());
    context_.mainWindow.setEnabled(false);
    show(SW_SHOW);
    if (const int n = chosenSlot()) slotButtons[static_cast<std::size_t>(n - 1)].focus();
}

int DetachChoiceWindow::chosenSlot() const {
    for (int n = 1; n <= kSlotCount; ++n) {
        const RadioButton& button = slotButtons[static_cast<std::size_t>(n - 1)];
        if (button.isEnabled() && button.checked()) return n;
    }
    return 0;
}

void DetachChoiceWindow::next() {
    const int n = chosenSlot();
    close();
    if (n != 0 && context_.chosen) context_.chosen(n);
}

void DetachChoiceWindow::close() {
    context_.mainWindow.setEnabled(true);
    hide();
}

bool DetachChoiceWindow::onKeyDown(WPARAM key) {
    if (key == VK_ESCAPE) {
        close();
        return true;
    }
    if (key == VK_RETURN) {
        next();
        return true;
    }
    return false;
}

}  // namespace tandemir::ui
