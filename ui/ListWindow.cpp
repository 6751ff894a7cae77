/*
 * Shows a long text in a read-only field over a disabled owner window and can write that text to a
 * file. The window is built hidden, once, with its controls; each opening swaps in new text,
 * disables the owner and shows the window, and closing only reverses the last two steps. The Close
 * button, Escape and the title bar all end in the same close, so the owner is enabled again on
 * each of these paths. Saving works from the stored copy of the text, not from the field.
 */
#include "ListWindow.h"

#include <utility>

#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"
#include "engine/fs/FileSystem.h"

namespace tandemir::ui {
namespace {

// Layout at 96 DPI: a margin round the list, the buttons in a row under it at the right.
constexpr int kMargin = 8;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 25;

}  // namespace

ListWindow::ListWindow(ListWindowContext context) : context_(context) {
    create({.caption = L"",
            .width = kWidth,
            .height = kHeight,
            .style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_CLIPCHILDREN,
            .owner = context_.owner.hwnd(),
            .keyPreview = true,
            .icon = reinterpret_cast<HICON>(::SendMessageW(context_.owner.hwnd(), WM_GETICON, ICON_BIG, 0))});
    setFont(makeFont({.face = L"MS Sans Serif", .height = -11}));
    listField.create(*this, {.bounds = {kMargin, kMargin, 100, 100}, .readOnly = true, .multiLine = true});
    saveButton.create(*this, {.bounds = {0, 0, kButtonWidth, kButtonHeight}, .caption = texts::kSaveButton});
    closeButton.create(*this, {.bounds = {0, 0, kButtonWidth, kButtonHeight}, .caption = texts::kListCloseButton});
    saveButton.onClick = [this] { save(); };
    closeButton.onClick = [this] { close(); };
    // The bounds given above are placeholders. Sizing during creation came before the controls
    // existed, so the first real layout has to be asked for here.
    onResize();
}

void ListWindow::open(const texts::ListKind& kind, std::wstring text) {
    text_ = std::move(text);
    fileName_ = kind.fileName;
    ::SetWindowTextW(hwnd(), kind.caption);
    listField.setText(text_);
    centreOver(context_.owner.hwnd());
    context_.owner.setEnabled(false);
    show(SW_SHOW);
    // The list takes the keys: arrows and Page Down scroll it, Ctrl+C copies a selection.
    listField.focus();
}

void ListWindow::save() {
    const std::wstring path = context_.dialogs.chooseSaveFile(hwnd(), texts::kSaveTitle, fileName_);
    if (path.empty()) return;
    // On failure the window stays open with its text, so the player can save again elsewhere.
    if (const DWORD error = writeTextFile(path, text_); error != 0) {
        context_.dialogs.message(hwnd(), texts::saveFailedMessage(path, widen(systemErrorText(static_cast<int>(error)))),
                                 texts::kErrorCaption, MB_ICONERROR);
    }
}

void ListWindow::close() {
    // Enabled first, so that hiding this window hands activation back to its owner.
    context_.owner.setEnabled(true);
    hide();
}

bool ListWindow::onKeyDown(WPARAM key) {
    if (key != VK_ESCAPE) return false;
    close();
    return true;
}

// Works in 96 DPI units from the bottom right corner. A 640 by 400 client puts the buttons at y =
// 367, Close at x = 542 and Save at x = 444, leaving 8 between them; the list gets 624 by 351.
void ListWindow::onResize() {
    if (!closeButton.hwnd()) return;  // sized while being made, before its controls exist
    const SIZE client = clientSize96();
    const int buttonsTop = client.cy - kMargin - kButtonHeight;
    listField.place({kMargin, kMargin, client.cx - 2 * kMargin, buttonsTop - 2 * kMargin});
    closeButton.place({client.cx - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight});
    saveButton.place({client.cx - 2 * (kMargin + kButtonWidth), buttonsTop, kButtonWidth, kButtonHeight});
}

LRESULT ListWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_GETMINMAXINFO) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        // Track sizes are in pixels and cover the whole frame, hence the scaling: at 144 DPI the
        // minimum is 480 by 270.
        limits->ptMinTrackSize = {scale(kMinimumWidth), scale(kMinimumHeight)};
        return 0;
    }
    // A read-only field is drawn grey as a disabled one; a list to read is drawn as a page.
    if (message == WM_CTLCOLORSTATIC && reinterpret_cast<HWND>(lParam) == listField.hwnd()) {
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOW));
        ::SetTextColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_WINDOWTEXT));
        // The brush fills the field where no text is drawn. It belongs to the system, so nobody
        // deletes it.
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
    }
    return Form::handleMessage(message, wParam, lParam);
}

DWORD writeTextFile(const std::wstring& path, std::wstring_view text) {
    const std::string bytes = "\xEF\xBB\xBF" + narrow(text);
    UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!file) return ::GetLastError();
    std::size_t written = 0;
    DWORD error = 0;
    while (written < bytes.size()) {
        // WriteFile counts in a DWORD, so the text goes out in pieces of at most 1 MiB, and a
        // short write simply resumes after the bytes done.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
        DWORD done = 0;
        if (!::WriteFile(file.get(), bytes.data() + written, chunk, &done, nullptr)) {
            error = ::GetLastError();
            break;
        }
        written += done;
    }
    if (error == 0 && !::FlushFileBuffers(file.get())) error = ::GetLastError();
    // The file was opened without sharing, so the handle must be closed before the deletion below
    // can succeed.
    file.reset();
    if (error != 0) ::DeleteFileW(path.c_str());
    return error;
}

}  // namespace tandemir::ui
