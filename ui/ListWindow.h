#pragma once
// The whole list behind a message that shows only its start: every failure of a run, or every change
// a check without changes found. Read-only, scrollable, resizable, and saved as a text file Notepad
// reads. Modal over the window it opens from, the way the settings window is over the main one.
#include <windows.h>

#include <string>
#include <string_view>

#include "Controls.h"
#include "Form.h"
#include "Texts.h"
#include "UserDialogs.h"

namespace tandemir::ui {

struct ListWindowContext {
    Form& owner;  // the window it opens over, disabled while it is shown
    UserDialogs& dialogs;
};

class ListWindow : public Form {
public:
    // At 96 DPI: the first opening's client size, and the least the frame can be dragged to.
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 400;
    static constexpr int kMinimumWidth = 320;
    static constexpr int kMinimumHeight = 180;

    explicit ListWindow(ListWindowContext context);

    Edit listField;
    Button saveButton;
    Button closeButton;

    // Shows `text` (lines ending in "\r\n") under the kind's caption, centred over its owner
    // with that window disabled.
    void open(const texts::ListKind& kind, std::wstring text);
    // Asks where, then writes the list there.
    void save();
    // Hides the window and enables its owner again.
    void close();
    const std::wstring& shownText() const { return text_; }

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool onKeyDown(WPARAM key) override;
    void onClose() override { close(); }
    void onResize() override;

private:
    ListWindowContext context_;
    std::wstring text_;
    std::wstring fileName_;
};

// Writes `text` to `path` as Notepad reads it on every Windows: UTF-8 with a byte order mark (its
// line ends are the text's own). Returns 0, or the system's error code; a file left half written
// is removed.
DWORD writeTextFile(const std::wstring& path, std::wstring_view text);

}  // namespace tandemir::ui
