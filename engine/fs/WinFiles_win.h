#pragma once
// What the Win32 sides of the file system share: wide calls on \\?\ paths (Unicode names outside the
// ANSI code page, paths beyond MAX_PATH), listings in batches, the native calls' codes.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/fs/FileSystem.h"
#include "engine/fs/NtFileCalls_win.h"
#include "base/UniqueHandle_win.h"

namespace tandemir::win {

FsStatus statusOf(DWORD error);
FsStatus lastStatus();
FsStatus resultOf(BOOL ok);
FsStatus ntStatus(NTSTATUS status);

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// No access rights: only metadata is read, so files the game holds open can still be queried.
// BACKUP_SEMANTICS lets the same call open folders.
UniqueFile openForQuery(const std::wstring& path, DWORD access = 0, DWORD flags = 0);

bool equalNoCase(std::wstring_view a, std::wstring_view b);

// Whether an open handle is the very name that was opened. Windows marks a link by its reparse
// point, which the handle then shows; Wine opens what a POSIX symbolic link points to and shows no
// mark at all, but the handle's own path then names the target instead.
bool openedThroughLink(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info, std::wstring_view opened);

std::uint64_t join(DWORD high, DWORD low);
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info);

// The build targets Windows 7, whose headers lack FILE_ID_INFO: the class's number and layout as
// Windows 8 defines them. Windows 7 refuses the class, and the 64-bit file index stands in.
constexpr auto kFileIdInfoClass = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
struct FileIdInfo128 {
    ULONGLONG volumeSerialNumber;
    BYTE fileId[16];
};
bool sameId(const FileIdInfo128& a, const FileIdInfo128& b);
// The volume and file id of an open file: the 128-bit id, or on Windows 7 the 64-bit index.
std::optional<FileIdInfo128> fileIdOf(HANDLE handle);

// The volume serial of an open folder, as GetFileInformationByHandle gives it with every file's
// identity. Asking it for each folder listed is slow where the volume's label and serial are kept by
// another process (Wine asks its mount manager every time), while the volume's 64-bit id comes with
// the handle: each volume is asked once. Windows 7 has no such id: asked each time.
std::optional<DWORD> volumeSerialOf(HANDLE handle);

// Told each folder (no link) a listing delivers, with its index and the time it was made.
using SubfolderSink = std::function<void(std::string_view name, std::uint64_t index, std::int64_t creationTime)>;

// A listing of the open folder `dir`, or none (and why) as GameFolders::list says.
std::unique_ptr<DirListing> listFolder(UniqueFile dir, DWORD volumeSerial, std::string_view mask, FsStatus* why,
                                       SubfolderSink subfolders = {});
// The same through a handle `owner` keeps open (a held folder's own, whose reading position nobody
// else uses).
std::unique_ptr<DirListing> listFolder(HANDLE dir, std::shared_ptr<const void> owner, DWORD volumeSerial,
                                       std::string_view mask, FsStatus* why, SubfolderSink subfolders = {});
// `opened`: what the handle told of its file when opened (the reader's times).
std::unique_ptr<FileReader> readerOf(UniqueFile file, const BY_HANDLE_FILE_INFORMATION& opened);
std::unique_ptr<FileWriter> writerOf(UniqueFile file);

// "Tandemir.<volume serial>.<file id>" in hex: one name per folder however the folder was named.
std::wstring lockName(HANDLE folder, const BY_HANDLE_FILE_INFORMATION& info);

// NTFS compares names by its upcase table, which the invariant culture's upper case follows.
std::string nameKeyOf(std::string_view name);

// Under Wine the server makes links and renames by the path it noted when each handle was opened.
bool runsUnderWine();

}  // namespace tandemir::win
