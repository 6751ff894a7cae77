#include <windows.h>

#include "engine/fs/FolderRights.h"
#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"

namespace tandemir {
namespace {

// Asking for the rights to add files and folders is refused at the open, by the folder's access
// list, exactly where the run's links and folders would be. Delete-child is not asked: a user with
// "Modify" rights removes names through each file's own delete right and would be refused wrongly.
class OpenForAddingRights final : public FolderRights {
public:
    FsStatus mayAddNames(const Path& folder) override {
        const std::wstring path = longPath(folder);
        UniqueFile handle(::CreateFileW(path.c_str(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (handle) return FsStatus::success();
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
            return {FsStatus::Kind::AccessDenied, static_cast<int>(error)};
        return FsStatus::success();
    }
};

}  // namespace

std::unique_ptr<FolderRights> makePlatformFolderRights() { return std::make_unique<OpenForAddingRights>(); }

}  // namespace tandemir
