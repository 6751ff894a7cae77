/*
 * Asks the kernel about a folder's rights by path, changing nothing on disk.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <string>

#include "engine/fs/FolderRights.h"

namespace tandemir {
namespace {

class AccessRights final : public FolderRights {
public:
    FsStatus mayAddNames(const Path& folder) override {
        std::string path = folder;
        // POSIX takes a backslash as part of a name, so "a\b" must become "a/b".
        std::replace(path.begin(), path.end(), '\\', '/');
        if (::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return FsStatus::success();
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS) return {FsStatus::Kind::AccessDenied, error};
        // A missing folder (ENOENT) also ends here, so success does not prove the folder exists.
        return FsStatus::success();
    }
};

}  // namespace

std::unique_ptr<FolderRights> makePlatformFolderRights() { return std::make_unique<AccessRights>(); }

}  // namespace tandemir
