// The Win32 side of a person's folder texts: wide functions on \\?\ paths, so Unicode names outside
// the ANSI code page and paths beyond MAX_PATH both work. What a run does goes through
// GameFolders_win.cpp.
#include <windows.h>

#include <memory>
#include <span>

#include "engine/fs/FileSystem.h"
#include "engine/fs/GameFolders.h"
#include "engine/fs/WinFiles_win.h"
#include "base/WinText_win.h"

namespace tandemir {

std::unique_ptr<GameFolders> openWinGameFolders(std::span<const Path> roots);

namespace {

using namespace win;

// GetFinalPathNameByHandleW's answer back in the form the user writes: "\\?\C:\x" as "C:\x",
// "\\?\UNC\srv\share" as "\\srv\share".
std::wstring withoutVerbatimPrefix(std::wstring path) {
    if (path.starts_with(LR"(\\?\UNC\)")) return LR"(\\)" + path.substr(8);
    if (path.starts_with(LR"(\\?\)")) return path.substr(4);
    return path;
}

class WinFileSystem final : public FileSystem {
public:
    bool folderExists(const Path& path) override {
        const DWORD attrs = ::GetFileAttributesW(longPath(path).c_str());
        return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
    }

    bool fileExists(const Path& path) override {
        const std::wstring wide = longPath(path);
        DWORD attrs = ::GetFileAttributesW(wide.c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES && ::GetLastError() == ERROR_SHARING_VIOLATION) {
            // A few files (pagefile.sys, some in use) refuse even an attribute read; the folder's
            // own entry still tells.
            WIN32_FIND_DATAW data;
            UniqueFind find(::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data,
                                               FindExSearchNameMatch, nullptr, 0));
            if (find) attrs = data.dwFileAttributes;
        }
        return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
    }

    std::optional<Path> resolveFolder(const Path& folder) override {
        UniqueFile handle = openForQuery(longPath(folder));
        BY_HANDLE_FILE_INFORMATION info;
        if (!handle || !::GetFileInformationByHandle(handle.get(), &info) ||
            !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return std::nullopt;
        constexpr DWORD kFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
        std::wstring path(MAX_PATH, L'\0');
        DWORD length = ::GetFinalPathNameByHandleW(handle.get(), path.data(), static_cast<DWORD>(path.size()), kFlags);
        if (length >= path.size()) {
            // Too small: the answer is the size needed, its terminating null included.
            path.resize(length);
            length = ::GetFinalPathNameByHandleW(handle.get(), path.data(), static_cast<DWORD>(path.size()), kFlags);
            if (length >= path.size()) return std::nullopt;
        }
        if (length == 0) return std::nullopt;
        path.resize(length);
        return narrow(withoutVerbatimPrefix(std::move(path)));
    }

    std::optional<std::string> fileSystemName(const Path& root) override {
        // Roots are short ("C:\"); the plain form is what GetVolumeInformationW documents, and it
        // insists on the trailing backslash.
        std::wstring wide = widen(root);
        if (wide.empty()) return std::nullopt;
        if (wide.back() != L'\\') wide += L'\\';
        WCHAR name[MAX_PATH + 1] = {};
        if (!::GetVolumeInformationW(wide.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1))
            return std::nullopt;
        return narrow(name);
    }

    std::string nameKey(std::string_view name) const override { return nameKeyOf(name); }

    std::unique_ptr<GameFolders> openGameFolders(std::span<const Path> roots) override {
        return openWinGameFolders(roots);
    }
};

}  // namespace

std::unique_ptr<FileSystem> makePlatformFileSystem() { return std::make_unique<WinFileSystem>(); }

}  // namespace tandemir
