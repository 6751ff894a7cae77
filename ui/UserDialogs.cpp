/*
 * Puts up the program's modal dialogs with Win32 message boxes, the task dialog and the shell's
 * file dialogs. One shared object without fields answers each call on its own, and the call
 * returns once the user has dismissed the dialog. Both file choosers set up their own COM dialog
 * and then go through one helper that shows it and reads the path. Failures are not reported
 * separately: a path comes back empty and a question comes back false, just as when the user
 * declines.
 */
#include "UserDialogs.h"

#include <commctrl.h>
#include <objbase.h>
#include <shobjidl.h>

#include <utility>

#include "Texts.h"
#include "base/ComRef_win.h"
#include "base/UniqueHandle_win.h"

namespace tandemir::ui {
namespace {

using TaskDialogCall = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Task dialogs come with version 6 of the common controls, which the program's manifest asks for;
// looked up rather than imported, so that a process without that version still starts.
TaskDialogCall taskDialog() {
    // Looked up once, on the first call, and a null result is remembered too. GetModuleHandleW
    // finds only a DLL that is already loaded, and an older comctl32 has no such export.
    static const TaskDialogCall call = [] {
        const HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
        return controls ? reinterpret_cast<TaskDialogCall>(
                              reinterpret_cast<void*>(::GetProcAddress(controls, "TaskDialogIndirect")))
                        : nullptr;
    }();
    return call;
}

// Compares the whole value, so `icon` must be a bare MB_ICON constant: with another flag mixed in
// it would get the information icon.
PCWSTR taskDialogIcon(UINT icon) {
    switch (icon) {
        case MB_ICONERROR: return TD_ERROR_ICON;
        case MB_ICONWARNING: return TD_WARNING_ICON;
        default: return TD_INFORMATION_ICON;
    }
}

// Shows a file dialog set up by the caller: the path picked, or empty when cancelled.
std::wstring shownAndChosen(IFileDialog& dialog, HWND owner) {
    if (FAILED(dialog.Show(owner))) return {};  // cancelled
    ComRef<IShellItem> chosen;
    // GetResult has an answer only after Show has succeeded.
    if (FAILED(dialog.GetResult(chosen.put()))) return {};
    UniqueCoTaskString path;
    // Fails for a shell item that has no file-system path. The result is copied into a wstring
    // before `path` goes out of scope.
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path) return {};
    return path.get();
}

class SystemDialogs final : public UserDialogs {
public:
    void message(HWND owner, const std::wstring& text, const std::wstring& caption, UINT icon) override {
        ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | icon);
    }

    bool ask(HWND owner, const std::wstring& text, const std::wstring& caption, UINT icon) override {
        // A failed MessageBoxW returns 0, which counts as No.
        return ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_YESNO | icon) == IDYES;
    }

    bool messageWithDetails(HWND owner, const std::wstring& text, const std::wstring& caption, UINT icon) override {
        const TaskDialogCall call = taskDialog();
        if (!call) {
            // A message box can't name its own buttons, so the offer becomes a question in the
            // text. No is the default, so Enter skips the details, as it does in the task dialog.
            const std::wstring question = text + L"\n\n" + texts::kDetailsQuestion;
            return ::MessageBoxW(owner, question.c_str(), caption.c_str(), MB_YESNO | MB_DEFBUTTON2 | icon) == IDYES;
        }
        // Must differ from the ids of the standard buttons, such as IDOK (1) and IDCANCEL (2), or
        // the answer would be ambiguous.
        constexpr int kDetails = 100;
        const TASKDIALOG_BUTTON details{kDetails, texts::kDetailsButton};
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.hwndParent = owner;
        // Escape and the close box answer as OK does.
        config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
        config.dwCommonButtons = TDCBF_OK_BUTTON;
        config.pszWindowTitle = caption.c_str();
        config.pszMainIcon = taskDialogIcon(icon);
        config.pszContent = text.c_str();
        config.pButtons = &details;
        config.cButtons = 1;
        config.nDefaultButton = IDOK;
        int pressed = 0;
        // The message must still reach the user when the task dialog fails; this box has no
        // details button, so the answer is false.
        if (FAILED(call(&config, &pressed, nullptr, nullptr))) {
            ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | icon);
            return false;
        }
        // OK gives 1 and Escape or the close box gives 2, so only the details button's 100 is
        // true.
        return pressed == kDetails;
    }

    std::wstring chooseSaveFile(HWND owner, const std::wstring& title, const std::wstring& suggestedName) override {
        ComRef<IFileSaveDialog> dialog;
        if (FAILED(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                      dialog.putVoid()))) {
            return {};
        }
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        // Added to the dialog's existing options rather than replacing them. FOS_FORCEFILESYSTEM
        // limits the choice to items with the path shownAndChosen asks for; FOS_NOCHANGEDIR keeps
        // the process's current directory.
        dialog->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
        dialog->SetTitle(title.c_str());
        const COMDLG_FILTERSPEC types[] = {{texts::kTextFileType, L"*.txt"}};
        dialog->SetFileTypes(1, types);
        // A name typed as "report" comes back as "report.txt".
        dialog->SetDefaultExtension(L"txt");
        dialog->SetFileName(suggestedName.c_str());
        return shownAndChosen(*dialog.get(), owner);
    }

    std::wstring chooseFolder(HWND owner, const std::wstring& title, const std::wstring& initial) override {
        ComRef<IFileOpenDialog> dialog;
        if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IFileOpenDialog, dialog.putVoid()))) {
            return {};
        }
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
        dialog->SetTitle(title.c_str());
        // A text that names no folder (such as "не выбрана") simply preselects nothing.
        const DWORD attributes = ::GetFileAttributesW(initial.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, so the directory test alone would accept a
        // path that doesn't exist.
        if (!initial.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ComRef<IShellItem> folder;
            if (SUCCEEDED(::SHCreateItemFromParsingName(initial.c_str(), nullptr, IID_IShellItem,
                                                        folder.putVoid()))) {
                dialog->SetFolder(folder.get());
            }
        }
        return shownAndChosen(*dialog.get(), owner);
    }
};

}  // namespace

// Built on the first call and kept until the process exits; callers borrow it and must not delete
// it.
UserDialogs& systemDialogs() {
    static SystemDialogs dialogs;
    return dialogs;
}

}  // namespace tandemir::ui
