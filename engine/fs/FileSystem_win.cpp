// The Win32 side of the file system: wide functions on \\?\ paths, so Unicode names outside the
// ANSI code page and paths beyond MAX_PATH both work.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/fs/NtFileCalls_win.h"
#include "engine/link/NameRules.h"
#include "engine/fs/FsCounters.h"
#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"

namespace tandemir {
namespace {

FsStatus statusOf(DWORD error) { return FsStatus::fromNative(static_cast<int>(error)); }

FsStatus lastStatus() { return statusOf(::GetLastError()); }

FsStatus resultOf(BOOL ok) { return ok ? FsStatus::success() : lastStatus(); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// No access rights: only metadata is read, so files the game holds open can still be queried.
// BACKUP_SEMANTICS lets the same call open folders.
UniqueFile openForQuery(const std::wstring& path, DWORD access = 0, DWORD flags = 0) {
    FsCounters::add(fsCounters().opens);
    return UniqueFile(::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

bool equalNoCase(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// Whether an open handle is the very name that was opened. Windows marks a link by its reparse
// point, which the handle then shows; Wine opens what a POSIX symbolic link points to and shows no
// mark at all, but the handle's own path then names the target instead.
bool openedThroughLink(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info, std::wstring_view opened) {
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    std::wstring final(opened.size() + 64, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= final.size()) {
        final.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= final.size()) return false;  // cannot tell: the mark above decides
    final.resize(length);
    return !equalNoCase(final, opened);
}

std::uint64_t join(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity id;
    id.volume = info.dwVolumeSerialNumber;
    id.index = join(info.nFileIndexHigh, info.nFileIndexLow);
    id.size = join(info.nFileSizeHigh, info.nFileSizeLow);
    id.attributes = info.dwFileAttributes;
    id.linkCount = info.nNumberOfLinks;
    id.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    id.isDirectory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return id;
}

bool isDotEntry(std::wstring_view name) { return name == L"." || name == L".."; }

// Reads a folder in batches of many entries, each carrying its file id, size and attributes, so
// that a walk over folders already in step opens no file per name. Names are matched against the
// mask here rather than by Windows, whose patterns also match 8.3 short names ("*.wad" would
// deliver "x.wadx" through its short name "X~1.WAD").
class WinDirListing final : public ReadAheadListing {
public:
    WinDirListing(UniqueFile dir, DWORD volumeSerial, std::string mask)
        : dir_(std::move(dir)), volume_(volumeSerial), mask_(std::move(mask)),
          buffer_(kBufferBytes / sizeof(std::uint64_t)) {}

    // Why the first read failed, when it did for another reason than an empty folder.
    const FsStatus& readError() const { return readError_; }

private:
    static constexpr DWORD kBufferBytes = 64 * 1024;

    bool fetch(DirEntry& entry) override {
        for (;;) {
            if (!current_ && !readBatch()) return false;
            while (current_) {
                const auto* info = current_;
                current_ = info->NextEntryOffset
                               ? reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(
                                     reinterpret_cast<const std::byte*>(info) + info->NextEntryOffset)
                               : nullptr;
                std::wstring_view wide(info->FileName, info->FileNameLength / sizeof(WCHAR));
                if (isDotEntry(wide)) continue;
                std::string name = narrow(wide);
                if (!maskMatches(mask_, name)) continue;
                entry.name = std::move(name);
                entry.isDirectory = (info->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                // Symbolic links, junctions, and reparse points of every other kind.
                entry.isLink = (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
                entry.listedIndex = 0;
                FileIdentity id;
                id.volume = volume_;
                id.index = static_cast<std::uint64_t>(info->FileId.QuadPart);
                id.size = static_cast<std::uint64_t>(info->EndOfFile.QuadPart);
                id.attributes = info->FileAttributes;
                id.linkCount = 0;  // a listing cannot tell
                id.readOnly = (info->FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
                id.isDirectory = entry.isDirectory;
                id.isLink = entry.isLink;
                entry.identity = id;
                return true;
            }
        }
    }

    bool readBatch() {
        if (exhausted_) return false;
        FsCounters::add(fsCounters().listBatches);
        const auto infoClass = started_ ? FileIdBothDirectoryInfo : FileIdBothDirectoryRestartInfo;
        const bool first = !started_;
        started_ = true;
        if (!::GetFileInformationByHandleEx(dir_.get(), infoClass, buffer_.data(), kBufferBytes)) {
            const DWORD error = ::GetLastError();
            exhausted_ = true;
            dir_.reset();  // an exhausted listing holds no handle
            if (first && error != ERROR_NO_MORE_FILES) readError_ = statusOf(error);
            return false;
        }
        current_ = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer_.data());
        return true;
    }

    UniqueFile dir_;
    DWORD volume_;
    std::string mask_;
    std::vector<std::uint64_t> buffer_;  // 8-byte aligned, as the entries require
    const FILE_ID_BOTH_DIR_INFO* current_ = nullptr;
    bool started_ = false;
    bool exhausted_ = false;
    FsStatus readError_;
};

// Reads one plain file front to back.
class WinFileReader final : public FileReader {
public:
    explicit WinFileReader(UniqueFile file) : file_(std::move(file)) {}

    FsStatus read(std::span<char> into, std::size_t& got) override {
        got = 0;
        // ReadFile takes a DWORD count: a larger block is read only in part, which a reader may do;
        // the caller asks again for the rest.
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(file_.get(), into.data(), asked, &read, nullptr)) return lastStatus();
        got = read;
        return FsStatus::success();
    }

private:
    UniqueFile file_;
};

// The build targets Windows 7, whose headers lack FILE_ID_INFO: the class's number and layout as
// Windows 8 defines them. Windows 7 refuses the class, and the 64-bit file index stands in.
constexpr auto kFileIdInfoClass = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
struct FileIdInfo128 {
    ULONGLONG volumeSerialNumber;
    BYTE fileId[16];
};

// A listing of the open folder `dir`, or none (and why) as FileSystem::list says.
std::unique_ptr<DirListing> listFolder(UniqueFile dir, DWORD volumeSerial, std::string_view mask, FsStatus* why) {
    auto listing = std::make_unique<WinDirListing>(std::move(dir), volumeSerial, std::string(mask));
    // A mask that matches "." opens even on an empty folder, as FindFirstFile would on the "."
    // entry that every folder but a volume root has.
    const bool opened = listing->prime(mask);
    if (!listing->readError().ok()) {
        report(why, listing->readError());
        return nullptr;
    }
    if (opened) return listing;
    report(why, statusOf(ERROR_FILE_NOT_FOUND));
    return nullptr;
}

class BoundWinFileSystem;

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

    std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask,
                                     FsStatus* why) override {
        FsCounters::add(fsCounters().listCalls);
        report(why, FsStatus::success());
        UniqueFile dir = openForQuery(longPath(folder), FILE_LIST_DIRECTORY);
        if (!dir) {
            report(why, lastStatus());
            return nullptr;
        }
        FILE_BASIC_INFO basic;
        if (!::GetFileInformationByHandleEx(dir.get(), FileBasicInfo, &basic, sizeof basic)) {
            report(why, lastStatus());
            return nullptr;
        }
        if (!(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            report(why, statusOf(ERROR_DIRECTORY));
            return nullptr;
        }
        const auto serial = volumeSerialOf(dir.get());
        if (!serial) {
            report(why, lastStatus());
            return nullptr;
        }
        return listFolder(std::move(dir), *serial, mask, why);
    }

    std::optional<FileIdentity> identify(const Path& path, FsStatus* why) override {
        FsCounters::add(fsCounters().identifies);
        const std::wstring opened = longPath(path);
        UniqueFile file = openForQuery(opened, 0, FILE_FLAG_OPEN_REPARSE_POINT);
        BY_HANDLE_FILE_INFORMATION info;
        if (!file || !::GetFileInformationByHandle(file.get(), &info)) {
            report(why, lastStatus());
            return std::nullopt;
        }
        report(why, FsStatus::success());
        FileIdentity identity = identityOf(info);
        identity.isLink = openedThroughLink(file.get(), info, opened);
        return identity;
    }

    // Every sharing mode, so the game may keep the file open, read or write it meanwhile; a link at
    // the name is opened as the link itself, and then refused.
    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why) override {
        FsCounters::add(fsCounters().fileReads);
        FsCounters::add(fsCounters().opens);
        const std::wstring opened = longPath(path);
        UniqueFile file(::CreateFileW(opened.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file) {
            report(why, lastStatus());
            return nullptr;
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(file.get(), &info)) {
            report(why, lastStatus());
            return nullptr;
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || openedThroughLink(file.get(), info, opened)) {
            report(why, statusOf(ERROR_ACCESS_DENIED));
            return nullptr;
        }
        report(why, FsStatus::success());
        return std::make_unique<WinFileReader>(std::move(file));
    }

    FsStatus removeFile(const Path& path) override {
        FsCounters::add(fsCounters().deletes);
        return resultOf(::DeleteFileW(longPath(path).c_str()));
    }

    FsStatus clearReadOnly(const Path& path, const FileIdentity& queried) override {
        FsCounters::add(fsCounters().attributeChanges);
        DWORD attrs = queried.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (attrs == 0) attrs = FILE_ATTRIBUTE_NORMAL;  // 0 is not a valid attribute set
        return resultOf(::SetFileAttributesW(longPath(path).c_str(), attrs));
    }

    FsStatus restoreReadOnly(const Path& path, const FileIdentity& queried) override {
        FsCounters::add(fsCounters().attributeChanges);
        return resultOf(::SetFileAttributesW(longPath(path).c_str(), queried.attributes | FILE_ATTRIBUTE_READONLY));
    }

    FsStatus createFolder(const Path& path) override {
        FsCounters::add(fsCounters().folderCreations);
        return resultOf(::CreateDirectoryW(longPath(path).c_str(), nullptr));
    }

    FsStatus createHardLink(const Path& newPath, const Path& existing) override {
        FsCounters::add(fsCounters().links);
        return resultOf(
            ::CreateHardLinkW(longPath(newPath).c_str(), longPath(existing).c_str(), nullptr));
    }

    FsStatus replaceFile(const Path& from, const Path& to) override {
        FsCounters::add(fsCounters().renames);
        const std::wstring target = longPath(to);
        // Windows refuses to rename over a read-only file (ERROR_ACCESS_DENIED), and the engine's
        // read-only handling depends on that refusal; Wine replaces the file anyway, so ask first.
        const DWORD attrs = ::GetFileAttributesW(target.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
            return statusOf(ERROR_ACCESS_DENIED);
        return resultOf(::MoveFileExW(longPath(from).c_str(), target.c_str(),
                                      MOVEFILE_REPLACE_EXISTING));
    }

    FsStatus renameFile(const Path& from, const Path& to) override {
        FsCounters::add(fsCounters().renames);
        return resultOf(::MoveFileExW(longPath(from).c_str(), longPath(to).c_str(), 0));
    }

    // Opening for delete shares with every holder that allows it: a sharing violation (32) means one
    // does not, and no name of the file could go now. Nothing is changed by asking.
    FsStatus namesRemovable(const Path& path) override {
        UniqueFile file = openForQuery(longPath(path), DELETE | FILE_READ_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT);
        return file ? FsStatus::success() : lastStatus();
    }

    std::optional<std::string> fileSystemName(const Path& root) override {
        // Roots are short ("C:\"); the plain form is what GetVolumeInformationW documents, and it
        // insists on the trailing backslash.
        std::wstring wide = widen(root);
        if (wide.empty()) return std::nullopt;
        if (wide.back() != L'\\') wide += L'\\';
        WCHAR name[MAX_PATH + 1] = {};
        if (!::GetVolumeInformationW(wide.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name,
                                     MAX_PATH + 1))
            return std::nullopt;
        return narrow(name);
    }

    bool holdsHardLinks(const Path& folder) override {
        // The volume's own root, also for a volume mounted into a folder of another.
        const std::wstring path = longPath(folder);
        std::wstring root(path.size() + 2, L'\0');
        if (!::GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) return true;
        root.resize(std::wcslen(root.c_str()));
        WCHAR name[MAX_PATH + 1] = {};
        if (!::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1))
            return true;  // cannot tell (Wine for its Unix mounts): the first link will
        return fileSystemHoldsHardLinks(narrow(name));
    }

    // NTFS compares names by its upcase table, which the invariant culture's upper case follows.
    bool canHoldName(std::string_view name) const override { return windowsCanHoldName(name); }

    std::string nameKey(std::string_view name) const override {
        // Plain ASCII, as nearly every game file is named, upper-cases the same way without the
        // round trip through UTF-16.
        if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            std::string key(name);
            for (char& c : key) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
            return key;
        }
        const std::wstring wide = widen(name);
        if (wide.empty()) return std::string(name);
        std::wstring upper(wide.size(), L'\0');
        const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                           static_cast<int>(wide.size()), upper.data(),
                                           static_cast<int>(upper.size()), nullptr, nullptr, 0);
        if (length <= 0) return std::string(name);
        upper.resize(static_cast<std::size_t>(length));
        return narrow(upper);
    }

    std::optional<std::uint64_t> volumeOf(const Path& folder) override {
        UniqueFile handle = openForQuery(longPath(folder));
        BY_HANDLE_FILE_INFORMATION info;
        if (!handle || !::GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
        return info.dwVolumeSerialNumber;
    }

    std::optional<Path> resolveFolder(const Path& folder) override;
    std::unique_ptr<FolderLock> lockFolder(const Path& folder, FsStatus* why) override;
    std::unique_ptr<FileSystem> boundTo(std::span<const Path> roots) override;

    std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why) override;
    std::optional<FileTimes> timesOf(const Path& path, FsStatus* why) override;
    std::optional<std::uint64_t> freeSpace(const Path& folder, FsStatus* why) override;

private:
    friend class BoundWinFileSystem;

    // The volume serial of an open folder, as GetFileInformationByHandle gives it with every file's
    // identity. Asking it for each folder listed is slow where the volume's label and serial are
    // kept by another process (Wine asks its mount manager every time), while the volume's 64-bit
    // id comes with the handle: each volume is asked once. Windows 7 has no such id: asked each time.
    std::optional<DWORD> volumeSerialOf(HANDLE handle) {
        FileIdInfo128 id{};
        const bool haveId = ::GetFileInformationByHandleEx(handle, kFileIdInfoClass, &id, sizeof id) != FALSE;
        if (haveId) {
            std::lock_guard<std::mutex> lock(serialsMutex_);
            if (auto it = serials_.find(id.volumeSerialNumber); it != serials_.end()) return it->second;
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
        if (haveId) {
            std::lock_guard<std::mutex> lock(serialsMutex_);
            serials_[id.volumeSerialNumber] = info.dwVolumeSerialNumber;
        }
        return info.dwVolumeSerialNumber;
    }

    std::mutex serialsMutex_;  // the process's one file system may list from any thread (a run has its own)
    std::map<ULONGLONG, DWORD> serials_;
};

// GetFinalPathNameByHandleW's answer back in the form the user writes: "\\?\C:\x" as "C:\x",
// "\\?\UNC\srv\share" as "\\srv\share".
std::wstring withoutVerbatimPrefix(std::wstring path) {
    if (path.starts_with(LR"(\\?\UNC\)")) return LR"(\\)" + path.substr(8);
    if (path.starts_with(LR"(\\?\)")) return path.substr(4);
    return path;
}

std::optional<Path> WinFileSystem::resolveFolder(const Path& folder) {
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

// The folder held as long as this process keeps a handle to a mutex named after the folder's
// volume and file id: the object goes with its last handle, also when a run is killed.
class WinFolderLock final : public FolderLock {
public:
    explicit WinFolderLock(UniqueKernelHandle mutex) : mutex_(std::move(mutex)) {}

private:
    UniqueKernelHandle mutex_;
};


void appendHex(std::wstring& out, std::uint64_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += L"0123456789ABCDEF"[(value >> shift) & 0xF];
}

// "Tandemir.<volume serial>.<file id>" in hex: one name per folder however the folder was named.
std::wstring lockName(HANDLE folder, const BY_HANDLE_FILE_INFORMATION& info) {
    std::uint64_t serial = info.dwVolumeSerialNumber;
    BYTE id[16] = {};
    const std::uint64_t index = join(info.nFileIndexHigh, info.nFileIndexLow);
    for (int i = 0; i < 8; ++i) id[i] = static_cast<BYTE>(index >> (8 * i));
    FileIdInfo128 idInfo{};
    if (::GetFileInformationByHandleEx(folder, kFileIdInfoClass, &idInfo, sizeof idInfo)) {
        serial = idInfo.volumeSerialNumber;
        std::copy(std::begin(idInfo.fileId), std::end(idInfo.fileId), id);
    }
    std::wstring name = L"Tandemir.";
    appendHex(name, serial, 16);
    name += L'.';
    for (int i = 15; i >= 0; --i) appendHex(name, id[i], 2);
    return name;
}

std::unique_ptr<FolderLock> WinFileSystem::lockFolder(const Path& folder, FsStatus* why) {
    // LockFileEx refuses folder handles (ERROR_INVALID_HANDLE), so a named kernel object stands
    // for the lock: creating it exists-or-fails in one step across every process of the machine.
    UniqueFile handle = openForQuery(longPath(folder));
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle || !::GetFileInformationByHandle(handle.get(), &info)) {
        report(why, lastStatus());
        return nullptr;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        report(why, statusOf(ERROR_DIRECTORY));
        return nullptr;
    }
    const std::wstring name = lockName(handle.get(), info);
    const std::wstring global = L"Global\\" + name;
    // Only ERROR_ALREADY_EXISTS after a success tells: start from a clean code.
    ::SetLastError(ERROR_SUCCESS);
    UniqueKernelHandle mutex(::CreateMutexW(nullptr, FALSE, global.c_str()));
    DWORD error = ::GetLastError();
    if (!mutex && error == ERROR_ACCESS_DENIED) {
        // Either another user's run made it (its default rights shut us out: in use), or this
        // session may not create global objects: then runs of this session meet in Local\.
        UniqueKernelHandle existing(::OpenMutexW(SYNCHRONIZE, FALSE, global.c_str()));
        if (existing || ::GetLastError() == ERROR_ACCESS_DENIED) {
            report(why, FsStatus::failure(FsStatus::Kind::InUse));
            return nullptr;
        }
        ::SetLastError(ERROR_SUCCESS);
        mutex.reset(::CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str()));
        error = ::GetLastError();
    }
    if (!mutex) {
        report(why, statusOf(error));
        return nullptr;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        report(why, FsStatus::failure(FsStatus::Kind::InUse));
        return nullptr;
    }
    report(why, FsStatus::success());
    return std::make_unique<WinFolderLock>(std::move(mutex));
}

std::int64_t ticksOf(const FILETIME& time) {
    return static_cast<std::int64_t>(join(time.dwHighDateTime, time.dwLowDateTime));
}

LARGE_INTEGER largeOf(std::int64_t ticks) {
    LARGE_INTEGER value;
    value.QuadPart = ticks;
    return value;
}

class WinFileWriter final : public FileWriter {
public:
    explicit WinFileWriter(UniqueFile file) : file_(std::move(file)) {}

    FsStatus write(std::span<const char> bytes) override {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr)) return lastStatus();
            if (written == 0) return statusOf(ERROR_WRITE_FAULT);
            bytes = bytes.subspan(written);
        }
        return FsStatus::success();
    }

    // Times and attributes in one call on the open handle, after the last write, so that closing
    // does not stamp the time of writing over them.
    FsStatus finish(const FileTimes& times, const FileIdentity& like) override {
        constexpr DWORD kCopied = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        FILE_BASIC_INFO basic{};
        basic.CreationTime = largeOf(times.creation);
        basic.LastAccessTime = largeOf(times.lastAccess);
        basic.LastWriteTime = largeOf(times.lastWrite);
        basic.ChangeTime = largeOf(0);  // 0: left as the system keeps it
        basic.FileAttributes = like.attributes & kCopied;
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!::SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic)) return lastStatus();
        if (!::CloseHandle(file_.release())) return lastStatus();
        return FsStatus::success();
    }

private:
    UniqueFile file_;
};

// No sharing until finished: nobody else opens a half-made copy. A link at the name is never
// followed: CREATE_NEW fails on any existing name.
std::unique_ptr<FileWriter> WinFileSystem::createNewFile(const Path& path, FsStatus* why) {
    FsCounters::add(fsCounters().opens);
    UniqueFile file(::CreateFileW(longPath(path).c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        report(why, lastStatus());
        return nullptr;
    }
    report(why, FsStatus::success());
    return std::make_unique<WinFileWriter>(std::move(file));
}

std::optional<FileTimes> WinFileSystem::timesOf(const Path& path, FsStatus* why) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(longPath(path).c_str(), GetFileExInfoStandard, &data)) {
        report(why, lastStatus());
        return std::nullopt;
    }
    return FileTimes{.creation = ticksOf(data.ftCreationTime),
                     .lastAccess = ticksOf(data.ftLastAccessTime),
                     .lastWrite = ticksOf(data.ftLastWriteTime)};
}

std::optional<std::uint64_t> WinFileSystem::freeSpace(const Path& folder, FsStatus* why) {
    std::wstring wide = longPath(folder);
    if (!wide.empty() && wide.back() != L'\\') wide += L'\\';
    ULARGE_INTEGER available;
    if (!::GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) {
        report(why, lastStatus());
        return std::nullopt;
    }
    return available.QuadPart;
}


// ---- A run's file system bound to its folders' open handles -----------------------------------

// Under Wine the server makes links and renames by the path it noted when each handle was opened
// (the folder's path joined with the name), not relative to the open folder, and removes a file
// marked for deletion by that path only while it still leads to the same file (checked with Wine
// 8: a link and a rename into a folder swapped for a link after it was opened landed in the folder
// the link led to; opens and creations did stay in the folder first opened). There, before such an
// act, the folder's path is opened as Wine will read it and must still lead to the folder held.
bool runsUnderWine() {
    static const bool wine =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// The code of a refusal to go through a link on the way below a root, or into a folder that is no
// longer where it was opened: "The file cannot be accessed by the system", a failure of one name.
constexpr DWORD kNotFollowed = ERROR_CANT_ACCESS_FILE;

FsStatus ntStatus(NTSTATUS status) {
    return NT_SUCCESS(status) ? FsStatus::success() : statusOf(nt::win32Code(status));
}

// The attribute bits SetFileAttributesW accepts; the others a query shows cannot be set.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY |
                                      FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Access for a folder handle held for a run: list it, open names in it, read its attributes.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

bool sameId(const FileIdInfo128& a, const FileIdInfo128& b) {
    return a.volumeSerialNumber == b.volumeSerialNumber && std::equal(std::begin(a.fileId), std::end(a.fileId), b.fileId);
}

// The volume and file id of an open file: the 128-bit id, or on Windows 7 the 64-bit index.
std::optional<FileIdInfo128> fileIdOf(HANDLE handle) {
    FileIdInfo128 id{};
    if (::GetFileInformationByHandleEx(handle, kFileIdInfoClass, &id, sizeof id)) return id;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
    id.volumeSerialNumber = info.dwVolumeSerialNumber;
    const std::uint64_t index = join(info.nFileIndexHigh, info.nFileIndexLow);
    for (int i = 0; i < 8; ++i) id.fileId[i] = static_cast<BYTE>(index >> (8 * i));
    return id;
}

class BoundWinFileSystem final : public FileSystem {
public:
    BoundWinFileSystem(WinFileSystem& base, std::span<const Path> roots) : base_(base) {
        for (const Path& root : roots) rootKeys_.push_back(key(root));
    }

    bool folderExists(const Path& path) override {
        if (!inside(path)) return base_.folderExists(path);
        const auto id = identify(path, nullptr);
        return id && id->isDirectory;
    }

    bool fileExists(const Path& path) override {
        if (!inside(path)) return base_.fileExists(path);
        const auto id = identify(path, nullptr);
        return id && !id->isDirectory;
    }

    std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask, FsStatus* why) override {
        if (!inside(folder) && !isRoot(folder)) return base_.list(folder, mask, why);
        FsCounters::add(fsCounters().listCalls);
        report(why, FsStatus::success());
        FsStatus status;
        const auto held = folderAt(folder, status);
        if (!held) {
            report(why, status);
            return nullptr;
        }
        // A listing reads through a handle of its own, whose reading position is its own. The held
        // handle's first open stands for the first listing's (a duplicate of it: no further open);
        // a later listing of the folder opens it once more, relative to the held handle.
        UniqueFile dir;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (!held->lent) {
                HANDLE copy = nullptr;
                if (::DuplicateHandle(::GetCurrentProcess(), held->handle.get(), ::GetCurrentProcess(), &copy, 0,
                                      FALSE, DUPLICATE_SAME_ACCESS)) {
                    dir.reset(copy);
                    held->lent = true;
                }
            }
        }
        if (!dir) {
            FsCounters::add(fsCounters().opens);
            const NTSTATUS opened = nt::openAt(held->handle.get(), L"", FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                               FILE_OPEN, FILE_DIRECTORY_FILE, dir);
            if (!NT_SUCCESS(opened)) {
                report(why, ntStatus(opened));
                return nullptr;
            }
        }
        return listFolder(std::move(dir), held->volume, mask, why);
    }

    std::optional<FileIdentity> identify(const Path& path, FsStatus* why) override {
        FsStatus status;
        auto place = placeOf(path, status);
        if (!place) {
            if (status.ok()) return base_.identify(path, why);
            FsCounters::add(fsCounters().identifies);
            report(why, status);
            return std::nullopt;
        }
        FsCounters::add(fsCounters().identifies);
        UniqueFile file;
        if (status = openIn(*place, FILE_READ_ATTRIBUTES, 0, file); !status.ok()) {
            report(why, status);
            return std::nullopt;
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(file.get(), &info)) {
            report(why, lastStatus());
            return std::nullopt;
        }
        report(why, FsStatus::success());
        FileIdentity identity = identityOf(info);
        identity.isLink = openedThroughLink(file.get(), info, longPath(path));
        return identity;
    }

    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why) override {
        FsStatus status;
        auto place = placeOf(path, status);
        if (!place && status.ok()) return base_.openForReading(path, why);
        FsCounters::add(fsCounters().fileReads);
        UniqueFile file;
        if (place) status = openIn(*place, FILE_READ_DATA | FILE_READ_ATTRIBUTES, FILE_SEQUENTIAL_ONLY, file);
        if (!status.ok()) {
            report(why, status);
            return nullptr;
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(file.get(), &info)) {
            report(why, lastStatus());
            return nullptr;
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || openedThroughLink(file.get(), info, longPath(path))) {
            report(why, statusOf(ERROR_ACCESS_DENIED));
            return nullptr;
        }
        report(why, FsStatus::success());
        return std::make_unique<WinFileReader>(std::move(file));
    }

    FsStatus removeFile(const Path& path) override {
        FsStatus status;
        auto place = placeOf(path, status);
        if (!place && status.ok()) return base_.removeFile(path);
        FsCounters::add(fsCounters().deletes);
        if (!place) return status;
        UniqueFile file;
        if (status = openIn(*place, DELETE | FILE_READ_ATTRIBUTES, FILE_NON_DIRECTORY_FILE, file); !status.ok())
            return status;
        // DeleteFileW refuses a read-only file; the native deletion would too on Windows, but say
        // it the same way everywhere.
        FILE_BASIC_INFO basic;
        if (!::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) return lastStatus();
        if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) return statusOf(ERROR_ACCESS_DENIED);
        if (status = stillInPlace(*place); !status.ok()) return status;
        return ntStatus(nt::markForDeletion(file.get()));
    }

    FsStatus clearReadOnly(const Path& path, const FileIdentity& queried) override {
        DWORD attrs = queried.attributes & kSettableAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (attrs == 0) attrs = FILE_ATTRIBUTE_NORMAL;  // 0 would leave the attributes unchanged
        return setAttributes(path, attrs, [&] { return base_.clearReadOnly(path, queried); });
    }

    FsStatus restoreReadOnly(const Path& path, const FileIdentity& queried) override {
        const DWORD attrs = (queried.attributes & kSettableAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) |
                            FILE_ATTRIBUTE_READONLY;
        return setAttributes(path, attrs, [&] { return base_.restoreReadOnly(path, queried); });
    }

    FsStatus createFolder(const Path& path) override {
        FsStatus status;
        auto place = placeOf(path, status);
        if (!place && status.ok()) return base_.createFolder(path);
        FsCounters::add(fsCounters().folderCreations);
        if (!place) return status;
        UniqueFile made;
        const NTSTATUS created = nt::openAt(place->folder->handle.get(), place->leaf, kFolderAccess, FILE_CREATE,
                                            FILE_DIRECTORY_FILE, made);
        if (!NT_SUCCESS(created)) return ntStatus(created);
        // The folder just made is held as it is: the walk goes on in it without opening it again.
        auto held = std::make_shared<Folder>();
        held->handle = std::move(made);
        if (describe(*held).ok()) {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            remember(key(path), std::move(held));
        }
        return FsStatus::success();
    }

    FsStatus createHardLink(const Path& newPath, const Path& existing) override {
        FsStatus status;
        auto from = placeOf(existing, status);
        if (!status.ok()) return countedFailure(fsCounters().links, status);
        auto to = placeOf(newPath, status);
        if (!status.ok()) return countedFailure(fsCounters().links, status);
        if (!from && !to) return base_.createHardLink(newPath, existing);
        FsCounters::add(fsCounters().links);
        UniqueFile file;
        if (status = openSource(from, existing, FILE_WRITE_ATTRIBUTES, file); !status.ok()) return status;
        return nameTo(file.get(), from, to, newPath, /*link=*/true, /*replace=*/false);
    }

    FsStatus replaceFile(const Path& from, const Path& to) override {
        FsStatus status;
        auto source = placeOf(from, status);
        if (!status.ok()) return countedFailure(fsCounters().renames, status);
        auto target = placeOf(to, status);
        if (!status.ok()) return countedFailure(fsCounters().renames, status);
        if (!source && !target) return base_.replaceFile(from, to);
        FsCounters::add(fsCounters().renames);
        // Windows refuses to rename over a read-only file (ERROR_ACCESS_DENIED), and the engine's
        // read-only handling depends on that refusal; Wine replaces the file anyway, so ask first.
        if (target) {
            UniqueFile existing;
            if (openIn(*target, FILE_READ_ATTRIBUTES, 0, existing).ok()) {
                FILE_BASIC_INFO basic;
                if (::GetFileInformationByHandleEx(existing.get(), FileBasicInfo, &basic, sizeof basic) &&
                    (basic.FileAttributes & FILE_ATTRIBUTE_READONLY))
                    return statusOf(ERROR_ACCESS_DENIED);
            }
        } else {
            const DWORD attrs = ::GetFileAttributesW(longPath(to).c_str());
            if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY)) return statusOf(ERROR_ACCESS_DENIED);
        }
        UniqueFile file;
        if (status = openSource(source, from, DELETE, file); !status.ok()) return status;
        return nameTo(file.get(), source, target, to, /*link=*/false, /*replace=*/true);
    }

    FsStatus renameFile(const Path& from, const Path& to) override {
        FsStatus status;
        auto source = placeOf(from, status);
        if (!status.ok()) return countedFailure(fsCounters().renames, status);
        auto target = placeOf(to, status);
        if (!status.ok()) return countedFailure(fsCounters().renames, status);
        if (!source && !target) return base_.renameFile(from, to);
        FsCounters::add(fsCounters().renames);
        UniqueFile file;
        if (status = openSource(source, from, DELETE, file); !status.ok()) return status;
        return nameTo(file.get(), source, target, to, /*link=*/false, /*replace=*/false);
    }

    FsStatus namesRemovable(const Path& path) override {
        FsStatus status;
        auto place = placeOf(path, status);
        if (!place && status.ok()) return base_.namesRemovable(path);
        if (!place) return status;
        UniqueFile file;
        return openIn(*place, DELETE | FILE_READ_ATTRIBUTES, FILE_NON_DIRECTORY_FILE, file);
    }

    // Bound to a handle of the checked file itself, opened with delete access: the identity asked
    // through it is the identity of the file every later step moves, names and deletes, so nothing
    // saved under the name meanwhile can be taken for it.
    CheckedReplacement replaceChecked(const Path& from, const Path& to, const FileIdentity& checked) override {
        using Result = CheckedReplacement::Result;
        FsStatus status;
        auto place = placeOf(to, status);
        if (!place && status.ok()) return FileSystem::replaceChecked(from, to, checked);
        if (!place) return {Result::Failed, status};

        UniqueFile file;
        if (status = openIn(*place, DELETE | FILE_READ_ATTRIBUTES, 0, file); !status.ok()) {
            if (status.kind == FsStatus::Kind::NotFound) return {Result::NotChecked};
            return {Result::Failed, status};
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(file.get(), &info)) return {Result::Failed, lastStatus()};
        FileIdentity now = identityOf(info);
        now.isLink = openedThroughLink(file.get(), info, longPath(to));
        if (now.isDirectory || now.isLink || !now.sameFileAs(checked) || now.size != checked.size)
            return {Result::NotChecked};
        // The refusal Windows gives a rename over a read-only file, which the engine relies on.
        if (now.readOnly) return {Result::Failed, statusOf(ERROR_ACCESS_DENIED)};

        HANDLE folder = place->folder->handle.get();
        auto nameInFolder = [&](const std::wstring& leaf, bool link) {
            if (FsStatus inPlace = stillInPlace(*place); !inPlace.ok()) return inPlace;
            return ntStatus(nt::nameAt(file.get(), folder, leaf, link, /*replace=*/false));
        };
        std::vector<Path> notRemoved;
        auto drop = [&](const Path& name) {
            if (!removeFile(name).ok()) notRemoved.push_back(name);
        };
        // The keeper: a second name of the checked file for as long as this works, so that a run
        // killed midway leaves only temporary names.
        const std::string keeperName = makeKeeperName();
        const Path keeper = place->folderText + (place->folderText.back() == '\\' ? "" : "\\") + keeperName;
        FsCounters::add(fsCounters().links);
        if (FsStatus kept = nameInFolder(widen(keeperName), /*link=*/true); !kept.ok()) return {Result::Failed, kept};

        // The checked file moves aside by its handle: no other file can be moved in its stead.
        const std::string asideName = makeTempName();
        const Path aside = place->folderText + (place->folderText.back() == '\\' ? "" : "\\") + asideName;
        FsCounters::add(fsCounters().renames);
        if (FsStatus moved = nameInFolder(widen(asideName), /*link=*/false); !moved.ok()) {
            drop(keeper);
            return {Result::Failed, moved, 0, {}, notRemoved};
        }
        // Gone from under the handle: a file of the run, only now marked to go.
        auto deleteMoved = [&] {
            FsCounters::add(fsCounters().deletes);
            if (!stillInPlace(*place).ok() || !NT_SUCCESS(nt::markForDeletion(file.get()))) notRemoved.push_back(aside);
            file.reset();  // the name goes with the handle, before the keeper is taken away
        };
        if (FsStatus placed = renameFile(from, to); !placed.ok()) {
            // Back under its name, never over another file.
            FsCounters::add(fsCounters().renames);
            const FsStatus back = nameInFolder(place->leaf, /*link=*/false);
            if (back.ok()) {
                drop(keeper);
                if (placed.kind == FsStatus::Kind::AlreadyExists) return {Result::NotChecked, {}, 0, {}, notRemoved};
                return {Result::Failed, placed, 0, {}, notRemoved};
            }
            if (back.kind != FsStatus::Kind::AlreadyExists) return {Result::Failed, back, 0, aside, notRemoved};
            // A newer file took the name while the checked one was aside: the newer one stays, and
            // the checked one, which the run would have replaced, goes.
            deleteMoved();
            drop(keeper);
            return {Result::NotChecked, {}, 0, {}, notRemoved};
        }
        deleteMoved();
        drop(keeper);
        return {Result::Replaced, FsStatus::success(), info.nNumberOfLinks, {}, notRemoved};
    }

    std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why) override {
        FsStatus status;
        auto place = placeOf(path, status);
        if (!place && status.ok()) return base_.createNewFile(path, why);
        UniqueFile file;
        if (place) {
            FsCounters::add(fsCounters().opens);
            status = ntStatus(nt::openAt(place->folder->handle.get(), place->leaf, GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                         FILE_CREATE, FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, file));
        }
        report(why, status);
        if (!status.ok()) return nullptr;
        return std::make_unique<WinFileWriter>(std::move(file));
    }

    std::optional<FileTimes> timesOf(const Path& path, FsStatus* why) override {
        FsStatus status;
        auto place = placeOf(path, status);
        if (!place && status.ok()) return base_.timesOf(path, why);
        UniqueFile file;
        if (place) status = openIn(*place, FILE_READ_ATTRIBUTES, 0, file);
        FILE_BASIC_INFO basic;
        if (status.ok() && !::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic))
            status = lastStatus();
        report(why, status);
        if (!status.ok()) return std::nullopt;
        return FileTimes{.creation = basic.CreationTime.QuadPart,
                         .lastAccess = basic.LastAccessTime.QuadPart,
                         .lastWrite = basic.LastWriteTime.QuadPart};
    }

    std::optional<std::uint64_t> freeSpace(const Path& folder, FsStatus* why) override {
        return base_.freeSpace(folder, why);
    }

    std::optional<std::string> fileSystemName(const Path& root) override { return base_.fileSystemName(root); }
    std::optional<std::uint64_t> volumeOf(const Path& folder) override { return base_.volumeOf(folder); }
    bool holdsHardLinks(const Path& folder) override { return base_.holdsHardLinks(folder); }
    std::string nameKey(std::string_view name) const override { return base_.nameKey(name); }
    bool canHoldName(std::string_view name) const override { return base_.canHoldName(name); }
    bool leadingCharactersNameVolume(const Path& folder) const override {
        return base_.leadingCharactersNameVolume(folder);
    }
    std::optional<Path> resolveFolder(const Path& folder) override { return base_.resolveFolder(folder); }
    std::unique_ptr<FolderLock> lockFolder(const Path& folder, FsStatus* why) override {
        return base_.lockFolder(folder, why);
    }

private:
    // One folder held open for the run.
    struct Folder {
        UniqueFile handle;
        DWORD volume = 0;     // serial, as listings report it
        FileIdInfo128 id{};   // what its path must still lead to under Wine
        bool lent = false;    // the handle's own reading position went to a listing
        std::uint64_t lastUse = 0;
    };
    using FolderRef = std::shared_ptr<Folder>;

    // A name inside a root: the folder holding it, held, and the name.
    struct Place {
        FolderRef folder;
        Path folderText;
        std::wstring leaf;
    };

    // Handles are cheap, but under Wine each is a descriptor of its server: past this many held
    // folders the longest unused half is let go. One let go is opened again, relative to its
    // parent and checked as the first time, when a call reaches it once more.
    static constexpr std::size_t kMostHeld = 2048;

    static Path withoutTrailingSeparator(Path path) {
        // "C:\" keeps its separator; "C:\x\" loses it.
        while (path.size() > 3 && path.back() == '\\') path.pop_back();
        return path;
    }

    // Letter case as the engine spells a folder; ASCII letters ignored, as Windows would.
    static std::string key(const Path& path) {
        std::string k = withoutTrailingSeparator(path);
        for (char& c : k) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return k;
    }

    // The root `path` lies strictly below, if any.
    bool inside(const Path& path) const {
        const std::string k = key(path);
        return std::any_of(rootKeys_.begin(), rootKeys_.end(), [&](const std::string& r) {
            return k.size() > r.size() && k.compare(0, r.size(), r) == 0 && (r.back() == '\\' || k[r.size()] == '\\');
        });
    }
    bool isRoot(const Path& path) const { return isRootKey(key(path)); }
    bool isRootKey(const std::string& k) const {
        return std::find(rootKeys_.begin(), rootKeys_.end(), k) != rootKeys_.end();
    }

    // None and success: `path` lies outside every root (or is one), and passes through by path.
    std::optional<Place> placeOf(const Path& path, FsStatus& status) {
        status = FsStatus::success();
        if (!inside(path)) return std::nullopt;
        const Path trimmed = withoutTrailingSeparator(path);
        const std::size_t cut = trimmed.rfind('\\');
        Place place;
        place.folderText = trimmed.substr(0, cut == 2 ? 3 : cut);  // "C:\x" lies in "C:\"
        place.leaf = widen(std::string_view(trimmed).substr(cut + 1));
        if (place.leaf.empty() || place.leaf == L"." || place.leaf == L"..") {
            status = statusOf(ERROR_INVALID_NAME);
            return std::nullopt;
        }
        place.folder = folderAt(place.folderText, status);
        if (!place.folder) {
            // A folder on the way that is missing or a file: what a call by path says of it.
            if (status.nativeError == ERROR_FILE_NOT_FOUND || status.nativeError == ERROR_DIRECTORY)
                status = statusOf(ERROR_PATH_NOT_FOUND);
            return std::nullopt;
        }
        return place;
    }

    // The held folder `text` (a root or below one), opened now if it is not yet held.
    FolderRef folderAt(const Path& text, FsStatus& status) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        status = FsStatus::success();
        const std::string k = key(text);
        if (auto it = held_.find(k); it != held_.end()) {
            it->second->lastUse = ++uses_;
            return it->second;
        }
        auto folder = std::make_shared<Folder>();
        if (isRoot(text)) {
            FsCounters::add(fsCounters().opens);
            folder->handle.reset(::CreateFileW(longPath(text).c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (!folder->handle) {
                status = lastStatus();
                return nullptr;
            }
        } else {
            auto place = placeOf(text, status);
            if (!place) {
                if (status.ok()) status = statusOf(kNotFollowed);  // cannot happen: below a root
                return nullptr;
            }
            FsCounters::add(fsCounters().opens);
            const NTSTATUS opened = nt::openAt(place->folder->handle.get(), place->leaf, kFolderAccess, FILE_OPEN,
                                               FILE_DIRECTORY_FILE, folder->handle);
            if (!NT_SUCCESS(opened)) {
                status = ntStatus(opened);
                return nullptr;
            }
        }
        if (status = describe(*folder, &text); !status.ok()) return nullptr;
        remember(k, folder);
        return folder;
    }

    // Checks a folder just opened (a folder, no link) and notes its volume and id. `opened`: the
    // text it was opened by, which its handle must still name (Wine shows a POSIX link so).
    FsStatus describe(Folder& folder, const Path* opened = nullptr) {
        FILE_BASIC_INFO basic;
        if (!::GetFileInformationByHandleEx(folder.handle.get(), FileBasicInfo, &basic, sizeof basic)) return lastStatus();
        if (!(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return statusOf(ERROR_DIRECTORY);
        if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return statusOf(kNotFollowed);
        if (opened) {
            BY_HANDLE_FILE_INFORMATION info{};
            info.dwFileAttributes = basic.FileAttributes;
            if (openedThroughLink(folder.handle.get(), info, longPath(*opened))) return statusOf(kNotFollowed);
        }
        const auto serial = base_.volumeSerialOf(folder.handle.get());
        if (!serial) return lastStatus();
        folder.volume = *serial;
        if (runsUnderWine()) {
            const auto id = fileIdOf(folder.handle.get());
            if (!id) return lastStatus();
            folder.id = *id;
        }
        return FsStatus::success();
    }

    void remember(const std::string& k, FolderRef folder) {
        folder->lastUse = ++uses_;
        held_[k] = std::move(folder);
        if (held_.size() <= kMostHeld) return;
        std::vector<std::uint64_t> uses;
        for (const auto& [name, f] : held_) uses.push_back(f->lastUse);
        std::nth_element(uses.begin(), uses.begin() + uses.size() / 2, uses.end());
        const std::uint64_t median = uses[uses.size() / 2];
        for (auto it = held_.begin(); it != held_.end();) {
            it = it->second->lastUse < median && !isRootKey(it->first) ? held_.erase(it) : std::next(it);
        }
    }

    FsStatus openIn(const Place& place, ACCESS_MASK access, ULONG options, UniqueFile& out) {
        FsCounters::add(fsCounters().opens);
        return ntStatus(nt::openAt(place.folder->handle.get(), place.leaf, access, FILE_OPEN, options, out));
    }

    // The file to link or rename: relative to its held folder, or by its path outside every root.
    FsStatus openSource(const std::optional<Place>& place, const Path& path, ACCESS_MASK access, UniqueFile& out) {
        if (place) return openIn(*place, access | FILE_READ_ATTRIBUTES, 0, out);
        FsCounters::add(fsCounters().opens);
        out.reset(::CreateFileW(longPath(path).c_str(), access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        return out ? FsStatus::success() : lastStatus();
    }

    // Gives the open file at `source` the name `target`: in its held folder, or by path outside.
    FsStatus nameTo(HANDLE file, const std::optional<Place>& source, const std::optional<Place>& target,
                    const Path& targetPath, bool link, bool replace) {
        if (source) {
            if (FsStatus status = stillInPlace(*source); !status.ok()) return status;
        }
        if (target) {
            if (FsStatus status = stillInPlace(*target); !status.ok()) return status;
            return ntStatus(nt::nameAt(file, target->folder->handle.get(), target->leaf, link, replace));
        }
        return ntStatus(nt::nameAt(file, nullptr, nt::ntPathOf(longPath(targetPath)), link, replace));
    }

    // Under Wine, whether the folder's path still leads to the folder held (see runsUnderWine).
    FsStatus stillInPlace(const Place& place) {
        if (!runsUnderWine()) return FsStatus::success();
        FsCounters::add(fsCounters().opens);
        UniqueFile byPath(::CreateFileW(longPath(place.folderText).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!byPath) return statusOf(kNotFollowed);
        const auto id = fileIdOf(byPath.get());
        return id && sameId(*id, place.folder->id) ? FsStatus::success() : statusOf(kNotFollowed);
    }

    template <typename ByPath>
    FsStatus setAttributes(const Path& path, DWORD attrs, ByPath byPath) {
        FsStatus status;
        auto place = placeOf(path, status);
        if (!place && status.ok()) return byPath();
        FsCounters::add(fsCounters().attributeChanges);
        if (!place) return status;
        UniqueFile file;
        if (status = openIn(*place, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, file); !status.ok()) return status;
        FILE_BASIC_INFO basic{};  // times of 0 stay as they are
        basic.FileAttributes = attrs;
        return resultOf(::SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic));
    }

    static FsStatus countedFailure(FsCounters::Counter& counter, FsStatus status) {
        FsCounters::add(counter);
        return status;
    }

    WinFileSystem& base_;
    std::vector<std::string> rootKeys_;
    std::recursive_mutex mutex_;  // the held folders; a run may list from more than one thread
    std::map<std::string, FolderRef> held_;
    std::uint64_t uses_ = 0;
};

std::unique_ptr<FileSystem> WinFileSystem::boundTo(std::span<const Path> roots) {
    return std::make_unique<BoundWinFileSystem>(*this, roots);
}

}  // namespace

std::unique_ptr<FileSystem> makePlatformFileSystem() { return std::make_unique<WinFileSystem>(); }

}  // namespace tandemir
