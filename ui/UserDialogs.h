#pragma once
// The modal dialogs the program asks the user through: message boxes, the folder and save dialogs. The
// windows call them through this interface so that tests can answer in place of a user.
#include <windows.h>

#include <string>

namespace tandemir::ui {

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // A message box with a single OK button; returns once it has been dismissed.
    virtual void message(HWND owner, const std::wstring& text, const std::wstring& caption,
                         UINT icon) = 0;
    // A message box with Yes and No; true for Yes.
    virtual bool ask(HWND owner, const std::wstring& text, const std::wstring& caption, UINT icon) = 0;
    // A message box with OK and a second button, "Подробнее…", that asks for the whole list; true
    // when that one was pressed. Escape and the close box answer OK.
    virtual bool messageWithDetails(HWND owner, const std::wstring& text, const std::wstring& caption,
                                    UINT icon) = 0;
    // The folder-selection dialog with `initial` preselected when it names a folder. Returns the
    // chosen folder as a file-system path, or an empty text when cancelled.
    virtual std::wstring chooseFolder(HWND owner, const std::wstring& title,
                                      const std::wstring& initial) = 0;
    // The save dialog for a text file, offering `suggestedName`; asks before a file is replaced.
    // Returns the chosen path, or an empty text when cancelled.
    virtual std::wstring chooseSaveFile(HWND owner, const std::wstring& title, const std::wstring& suggestedName) = 0;
};

// MessageBoxW, the task dialog for a message with a button of its own, and the shell's
// IFileOpenDialog (picking folders) and IFileSaveDialog. The calling thread must have initialised
// COM as a single-threaded apartment.
UserDialogs& systemDialogs();

}  // namespace tandemir::ui
