/*
 * Builds a dialog with one radio button per slot and hands the number of the chosen one to a
 * callback. The constructor creates the controls and wires their clicks; open() refills them from
 * a slot snapshot and disables the main window. A click on a slot only enables the next button.
 * That button and Enter both go through next(), which closes the window and then reports, and
 * close() gives the main window back.
 */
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
        // Slot 1 sits at 30 and each further one 20 lower, so slot 3 is at 70.
        slotButtons[static_cast<std::size_t>(n - 1)].create(
            *this, {.bounds = {16, 30 + 20 * (n - 1), kWidth - 24, 17}, .firstOfGroup = n == 1});
    }
    nextButton.create(*this, {.bounds = {kWidth - 176, kHeight - 33, 80, 25}, .caption = texts::kNextButton});
    cancelButton.create(*this, {.bounds = {kWidth - 88, kHeight - 33, 80, 25}, .caption = texts::kCancelButton});
    nextButton.onClick = [this] { next(); };
    for (auto& button : slotButtons) button.onClick = [this] { nextButton.setEnabled(chosenSlot() != 0); };
    cancelButton.onClick = [this] { close(); };
}

void DetachChoiceWindow::open(const SlotSnapshot& slots) {
    // Nothing is chosen for the player: the first marked game is the one the others take their files
    // from, and Enter, Enter must not give it copies of its own.
    bool first = true;
    for (int n = 1; n <= kSlotCount; ++n) {
        RadioButton& button = slotButtons[static_cast<std::size_t>(n - 1)];
        const SlotState& slot = slots[static_cast<std::size_t>(n - 1)];
        std::wstring caption = texts::slotCaption(n) + L": " + widen(slot.folder);
        if (slot.checked && first) caption += texts::kDetachHubNote;
        first = first && !slot.checked;
        button.setText(caption);
        button.setEnabled(slot.checked);
        // setChecked leaves the rest of the group alone, so each button is cleared here; otherwise
        // the choice from the last opening would remain.
        button.setChecked(false);
    }
    nextButton.setEnabled(false);
    centreOver(context_.mainWindow.hwnd());
    context_.mainWindow.setEnabled(false);
    show(SW_SHOW);
    // A radio button that takes the focus is chosen by it: the focus waits on "Отмена".
    cancelButton.focus();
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
    if (n == 0) return;  // nothing chosen yet: the window stays
    // Closing comes before the callback, which therefore finds the main window enabled again.
    close();
    if (n != 0 && context_.chosen) context_.chosen(n);
}

void DetachChoiceWindow::close() {
    // Enabled before hiding: Windows does not activate a disabled owner and could bring another
    // program's window to the front.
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
