// The Win32 side of a person's folder texts: wide functions on \\?\ paths, so Unicode names outside
// the ANSI code page and paths beyond MAX_PATH both work. What a run does goes through
// GameFolders_win.cpp.
#include <windows.h>

#include <memory>
#include <span>
#include <vector>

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

// A folder's entries as read at once.
class NamesListing final : public DirListing {
public:
    bool next(DirEntry& entry) override {
        if (at_ == entries.size()) return false;
        entry = std::move(entries[at_++]);
        return true;
    }
    std::vector<DirEntry> entries;

private:
    std::size_t at_ = 0;
};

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

    std::vector<Path> fixedDriveRoots() override {
        std::vector<Path> roots;
        const DWORD drives = ::GetLogicalDrives();
        for (int letter = 0; letter < 26; ++letter) {
            if (!(drives & (1u << letter))) continue;
            const wchar_t root[] = {static_cast<wchar_t>(L'A' + letter), L':', L'\\', L'\0'};
            // Removable, network, optical and RAM drives hold no installed game worth linking.
            if (::GetDriveTypeW(root) == DRIVE_FIXED) roots.push_back(narrow(root));
        }
        return roots;
    }

    std::unique_ptr<DirListing> listFolder(const Path& folder, FsStatus* why) override {
        // Names and kinds only, through the find calls: a search walks many folders and needs no
        // identities from them (under Wine these cost a fifth of a listing with file ids).
        const std::wstring wide = longPath(folder);
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            report(why, lastStatus());
            return nullptr;
        }
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            report(why, statusOf(ERROR_DIRECTORY));
            return nullptr;
        }
        const std::wstring pattern = wide + (wide.ends_with(L'\\') ? L"*" : L"\\*");
        WIN32_FIND_DATAW data;
        UniqueFind find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
        auto listing = std::make_unique<NamesListing>();
        if (!find) {
            // An empty root has not even "." to show.
            if (::GetLastError() == ERROR_FILE_NOT_FOUND) return listing;
            report(why, lastStatus());
            return nullptr;
        }
        do {
            const std::wstring_view name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            DirEntry entry;
            entry.name = narrow(name);
            entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            entry.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            listing->entries.push_back(std::move(entry));
        } while (::FindNextFileW(find.get(), &data));
        report(why, FsStatus::success());
        return listing;
    }

    std::optional<FileIdentity> identifyPath(const Path& path, FsStatus* why) override {
        UniqueFile handle = openForQuery(longPath(path), 0, FILE_FLAG_OPEN_REPARSE_POINT);
        BY_HANDLE_FILE_INFORMATION info;
        if (!handle || !::GetFileInformationByHandle(handle.get(), &info)) {
            report(why, lastStatus());
            return std::nullopt;
        }
        FileIdentity id = identityOf(info);
        id.isLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        report(why, FsStatus::success());
        return id;
    }

    std::optional<std::string> readSmallFile(const Path& path, std::size_t maxBytes, FsStatus* why) override {
        UniqueFile file(::CreateFileW(longPath(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size{};
        if (!file || !::GetFileSizeEx(file.get(), &size)) {
            report(why, lastStatus());
            return std::nullopt;
        }
        if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
            report(why, statusOf(ERROR_FILE_TOO_LARGE));
            return std::nullopt;
        }
        std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
        DWORD read = 0;
        if (!bytes.empty() && !::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
            report(why, lastStatus());
            return std::nullopt;
        }
        bytes.resize(read);
        report(why, FsStatus::success());
        return bytes;
    }

    std::unique_ptr<GameFolders> openGameFolders(std::span<const Path> roots) override {
        return openWinGameFolders(roots);
    }
};

}  // namespace

std::unique_ptr<FileSystem> makePlatformFileSystem() { return std::make_unique<WinFileSystem>(); }

}  // namespace tandemir
