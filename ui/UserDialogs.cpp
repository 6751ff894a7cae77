#include "UserDialogs.h"

#include <objbase.h>
#include <shobjidl.h>

#include <utility>

#include "base/ComRef_win.h"
#include "base/UniqueHandle_win.h"

namespace tandemir::ui {
namespace {

class SystemDialogs final : public UserDialogs {
public:
    void message(HWND owner, const std::wstring& text, const std::wstring& caption, UINT icon) override {
        ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | icon);
    }

    bool ask(HWND owner, const std::wstring& text, const std::wstring& caption, UINT icon) override {
        return ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_YESNO | icon) == IDYES;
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
        if (!initial.empty() && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ComRef<IShellItem> folder;
            if (SUCCEEDED(::SHCreateItemFromParsingName(initial.c_str(), nullptr, IID_IShellItem,
                                                        folder.putVoid()))) {
                dialog->SetFolder(folder.get());
            }
        }
        if (FAILED(dialog->Show(owner))) return {};  // cancelled
        ComRef<IShellItem> chosen;
        if (FAILED(dialog->GetResult(chosen.put()))) return {};
        UniqueCoTaskString path;
        if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, path.put())) || !path) return {};
        return path.get();
    }
};

}  // namespace

UserDialogs& systemDialogs() {
    static SystemDialogs dialogs;
    return dialogs;
}

}  // namespace tandemir::ui
