// The Win32 side of the file system: wide functions on \\?\ paths, so Unicode names outside the
// ANSI code page and paths beyond MAX_PATH both work.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "FileSystem.h"
#include "NameRules.h"
#include "FsCounters.h"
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
        auto listing = std::make_unique<WinDirListing>(std::move(dir), *serial, std::string(mask));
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

    std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why) override;
    std::optional<FileTimes> timesOf(const Path& path, FsStatus* why) override;
    std::optional<std::uint64_t> freeSpace(const Path& folder, FsStatus* why) override;

private:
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

}  // namespace

std::unique_ptr<FileSystem> makePlatformFileSystem() { return std::make_unique<WinFileSystem>(); }

}  // namespace tandemir
