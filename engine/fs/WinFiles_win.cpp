/*
 * Wraps the Win32 calls for opening, identifying, listing, reading and writing files, and turns
 * their error codes into FsStatus. Listings and the reader and writer take over an open handle, or
 * share its owner, and work through that handle without going back to the path. A file is
 * identified by its volume and index: the 128-bit id where the system gives one, else the 64-bit
 * index, and the lock names are built from the same values. The one state shared between threads
 * is the cache of volume serials, guarded by its own mutex.
 */
#include "engine/fs/WinFiles_win.h"

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <iterator>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "engine/fs/FsCounters.h"
#include "engine/fs/ReadAheadListing.h"
#include "base/WinText_win.h"

namespace tandemir::win {

FsStatus statusOf(DWORD error) { return FsStatus::fromNative(static_cast<int>(error)); }

// Must run straight after the call that failed: another Win32 call in between, even one made by a
// destructor, may overwrite the thread's error code.
FsStatus lastStatus() { return statusOf(::GetLastError()); }

FsStatus resultOf(BOOL ok) { return ok ? FsStatus::success() : lastStatus(); }


// OPEN_EXISTING means nothing is ever created here. The counter rises before the call, so a failed
// open counts as well.
UniqueFile openForQuery(const std::wstring& path, DWORD access, DWORD flags) {
    FsCounters::add(fsCounters().opens);
    return UniqueFile(::CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

// An ordinal comparison does not depend on the user's language, and the lengths are passed along,
// so neither view needs a closing null.
bool equalNoCase(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

bool openedThroughLink(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info, std::wstring_view opened) {
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
    std::wstring final(opened.size() + 64, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success the length leaves out the closing null; when the buffer is too small it is the
    // size needed. A length that reaches the buffer's size therefore means a second try with more
    // room.
    if (length >= final.size()) {
        final.resize(length + 1);
        length = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= final.size()) return false;  // cannot tell: the mark above decides
    final.resize(length);
    return !equalNoCase(final, opened);
}

// The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
// join(1, 2) gives 0x100000002.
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
    id.lastWrite = static_cast<std::int64_t>(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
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
    // Reads through `dir`, kept open by `owner` for as long as the listing reads.
    WinDirListing(HANDLE dir, std::shared_ptr<const void> owner, DWORD volumeSerial, std::string mask,
                  SubfolderSink subfolders)
        : owner_(std::move(owner)), dir_(dir), volume_(volumeSerial), mask_(std::move(mask)),
          subfolders_(std::move(subfolders)), buffer_(kBufferBytes / sizeof(std::uint64_t)) {}

    // Why the first read failed, when it did for another reason than an empty folder.
    const FsStatus& readError() const { return readError_; }

private:
    static constexpr DWORD kBufferBytes = 64 * 1024;

    // Delivers the next entry that passes the mask, reading a new batch when the current one is
    // used up. False means the listing has ended, either by running out of entries or by a failed
    // read.
    bool fetch(DirEntry& entry) override {
        for (;;) {
            if (!current_ && !readBatch()) return false;
            while (current_) {
                const auto* info = current_;
                // Step on before looking at the entry, so that each `continue` below moves
                // forward. `info` stays valid even when this was the last entry, because the
                // buffer is not refilled until the next readBatch.
                current_ = info->NextEntryOffset
                               ? reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(
                                     reinterpret_cast<const std::byte*>(info) + info->NextEntryOffset)
                               : nullptr;
                // FileNameLength counts bytes and the name has no closing null: "hl.exe" comes
                // with a length of 12, which makes 6 characters.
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
                // The sink hears of a folder after the mask has been applied, so a narrow mask
                // also narrows what it is told. Links are held back, which keeps a walk from
                // following one out of the tree or round in a circle.
                if (subfolders_ && entry.isDirectory && !entry.isLink) {
                    subfolders_(entry.name, id.index, info->CreationTime.QuadPart);
                }
                entry.identity = id;
                return true;
            }
        }
    }

    bool readBatch() {
        if (exhausted_) return false;
        FsCounters::add(fsCounters().listBatches);
        // The restart class begins at the first entry even if this handle has been listed before,
        // as a held folder's may have been. The plain class then goes on from where the last batch
        // ended.
        const auto infoClass = started_ ? FileIdBothDirectoryInfo : FileIdBothDirectoryRestartInfo;
        const bool first = !started_;
        started_ = true;
        if (!::GetFileInformationByHandleEx(dir_, infoClass, buffer_.data(), kBufferBytes)) {
            const DWORD error = ::GetLastError();
            exhausted_ = true;
            // An exhausted listing holds no handle.
            dir_ = nullptr;
            owner_.reset();
            if (first && error != ERROR_NO_MORE_FILES) readError_ = statusOf(error);
            return false;
        }
        current_ = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer_.data());
        return true;
    }

    // Keeps dir_ open; the two are given up together in readBatch.
    std::shared_ptr<const void> owner_;
    HANDLE dir_;
    DWORD volume_;
    std::string mask_;
    SubfolderSink subfolders_;
    std::vector<std::uint64_t> buffer_;  // 8-byte aligned, as the entries require
    // Points into buffer_, so it is valid until the next batch overwrites it. Null means the batch
    // is used up or none has been read.
    const FILE_ID_BOTH_DIR_INFO* current_ = nullptr;
    bool started_ = false;
    bool exhausted_ = false;
    FsStatus readError_;
};

// Reads one plain file front to back.
class WinFileReader final : public FileReader {
public:
    WinFileReader(UniqueFile file, const FileTimes& times, std::uint64_t index)
        : file_(std::move(file)), times_(times), index_(index) {}

    // Success with `got` at 0 means the end of the file, or an empty `into`.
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

    FileTimes times() const override { return times_; }
    std::uint64_t fileIndex() const override { return index_; }

private:
    UniqueFile file_;
    FileTimes times_;
    std::uint64_t index_;
};


std::unique_ptr<DirListing> listFolder(UniqueFile dir, DWORD volumeSerial, std::string_view mask, FsStatus* why,
                                       SubfolderSink subfolders) {
    // Taken before the move below, which leaves `dir` empty: the order in which arguments are
    // evaluated is not fixed, so dir.get() there could yield no handle.
    const HANDLE handle = dir.get();
    return listFolder(handle, std::make_shared<const UniqueFile>(std::move(dir)), volumeSerial, mask, why,
                      std::move(subfolders));
}

std::unique_ptr<DirListing> listFolder(HANDLE dir, std::shared_ptr<const void> owner, DWORD volumeSerial,
                                       std::string_view mask, FsStatus* why, SubfolderSink subfolders) {
    auto listing = std::make_unique<WinDirListing>(dir, std::move(owner), volumeSerial, std::string(mask),
                                                   std::move(subfolders));
    // A mask that matches "." opens even on an empty folder, as FindFirstFile would on the "."
    // entry that every folder but a volume root has.
    const bool opened = listing->prime(mask);
    // Asked before `opened`, so that a folder that refuses to be read reports its own error and
    // not the "file not found" of a mask that matched nothing.
    if (!listing->readError().ok()) {
        report(why, listing->readError());
        return nullptr;
    }
    if (opened) return listing;
    report(why, statusOf(ERROR_FILE_NOT_FOUND));
    return nullptr;
}


// Counts of 100 nanoseconds since 1601. The halves are joined rather than the struct cast to a
// 64-bit integer, because FILETIME promises an alignment of 4 bytes only.
std::int64_t ticksOf(const FILETIME& time) {
    return static_cast<std::int64_t>(join(time.dwHighDateTime, time.dwLowDateTime));
}

std::unique_ptr<FileReader> readerOf(UniqueFile file, const BY_HANDLE_FILE_INFORMATION& opened) {
    const FileTimes times{.creation = ticksOf(opened.ftCreationTime),
                          .lastAccess = ticksOf(opened.ftLastAccessTime),
                          .lastWrite = ticksOf(opened.ftLastWriteTime)};
    return std::make_unique<WinFileReader>(std::move(file), times, join(opened.nFileIndexHigh, opened.nFileIndexLow));
}

LARGE_INTEGER largeOf(std::int64_t ticks) {
    LARGE_INTEGER value;
    value.QuadPart = ticks;
    return value;
}

class WinFileWriter final : public FileWriter {
public:
    explicit WinFileWriter(UniqueFile file) : file_(std::move(file)) {}

    // Returns success once every byte is handed over. Blocks are capped at 1 GiB to fit the DWORD
    // count: 2.5 GiB goes out as 1, 1 and 0.5 when each call takes all it is given. After a
    // failure the bytes already written stay in the file.
    FsStatus write(std::span<const char> bytes) override {
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(file_.get(), bytes.data(), chunk, &written, nullptr)) return lastStatus();
            // A call that succeeds without taking any bytes would otherwise keep this loop going
            // forever.
            if (written == 0) return statusOf(ERROR_WRITE_FAULT);
            bytes = bytes.subspan(written);
        }
        return FsStatus::success();
    }

    // Times and attributes in one call on the open handle, after the last write, so that closing
    // does not stamp the time of writing over them.
    FsStatus finish(const FileTimes& times, const FileIdentity& like) override {
        // Attributes outside this set, such as compressed, sparse or reparse point, describe how a
        // file is stored and cannot be set through this call.
        constexpr DWORD kCopied = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        FILE_BASIC_INFO basic{};
        basic.CreationTime = largeOf(times.creation);
        basic.LastAccessTime = largeOf(times.lastAccess);
        basic.LastWriteTime = largeOf(times.lastWrite);
        basic.ChangeTime = largeOf(0);  // 0: left as the system keeps it
        basic.FileAttributes = like.attributes & kCopied;
        // Here 0 means "leave the attributes alone", so a source with none of the copied ones
        // would leave the new file with those it was created with, usually the archive bit. NORMAL
        // clears them.
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!::SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic)) return lastStatus();
        // Closed by hand so that a failing close can be reported; release() keeps the destructor
        // from closing the handle a second time. No write may follow. On the error return above,
        // file_ still owns the handle.
        if (!::CloseHandle(file_.release())) return lastStatus();
        return FsStatus::success();
    }

private:
    UniqueFile file_;
};


std::unique_ptr<FileWriter> writerOf(UniqueFile file) { return std::make_unique<WinFileWriter>(std::move(file)); }

// Writes exactly `digits` digits, highest first and with leading zeros: 0x2F with 2 digits takes
// shift 4 for "2", then shift 0 for "F".
void appendHex(std::wstring& out, std::uint64_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += L"0123456789ABCDEF"[(value >> shift) & 0xF];
}

// The 64-bit index and 32-bit serial are filled in first and replaced when the system knows the
// longer id. Two runs must arrive at the same text for one folder, so a change to the digits or
// their order would stop them from seeing each other's lock.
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
    // The id is stored lowest byte first, so going backwards prints it as an ordinary number:
    // index 0x1A becomes 30 zeros and "1A".
    for (int i = 15; i >= 0; --i) appendHex(name, id[i], 2);
    return name;
}


// Native calls hand back their status directly and do not set GetLastError, so lastStatus() would
// report some earlier call's error here.
FsStatus ntStatus(NTSTATUS status) {
    return NT_SUCCESS(status) ? FsStatus::success() : statusOf(nt::win32Code(status));
}

bool runsUnderWine() {
    // Wine's ntdll exports this function and Windows' does not. The answer cannot change while the
    // process runs, so it is looked up once.
    static const bool wine =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// Compare ids obtained the same way: the fallback in fileIdOf carries the 32-bit volume serial,
// which need not equal the 64-bit one for the same volume.
bool sameId(const FileIdInfo128& a, const FileIdInfo128& b) {
    return a.volumeSerialNumber == b.volumeSerialNumber && std::equal(std::begin(a.fileId), std::end(a.fileId), b.fileId);
}

std::optional<FileIdInfo128> fileIdOf(HANDLE handle) {
    FileIdInfo128 id{};
    if (::GetFileInformationByHandleEx(handle, kFileIdInfoClass, &id, sizeof id)) return id;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
    id.volumeSerialNumber = info.dwVolumeSerialNumber;
    const std::uint64_t index = join(info.nFileIndexHigh, info.nFileIndexLow);
    // Lowest byte first, the same layout lockName uses; the upper 8 bytes stay zero from the
    // initializer.
    for (int i = 0; i < 8; ++i) id.fileId[i] = static_cast<BYTE>(index >> (8 * i));
    return id;
}

// Looks the volume up by its 64-bit id and asks the system for the 32-bit serial when it is not
// yet known. A failed query is not stored, so the next call tries again.
std::optional<DWORD> volumeSerialOf(HANDLE handle) {
    // The process's one cache: game folders may be listed from any thread.
    static std::mutex mutex;
    static std::map<ULONGLONG, DWORD> serials;
    FileIdInfo128 id{};
    const bool haveId = ::GetFileInformationByHandleEx(handle, kFileIdInfoClass, &id, sizeof id) != FALSE;
    if (haveId) {
        std::lock_guard<std::mutex> lock(mutex);
        if (auto it = serials.find(id.volumeSerialNumber); it != serials.end()) return it->second;
    }
    // The mutex is not held during this possibly slow call. Two threads may then ask about one new
    // volume at once, and both store the serial they were given.
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)) return std::nullopt;
    if (haveId) {
        std::lock_guard<std::mutex> lock(mutex);
        serials[id.volumeSerialNumber] = info.dwVolumeSerialNumber;
    }
    return info.dwVolumeSerialNumber;
}

// Gives names that differ in letter case one key: "maps.bsp" and "Maps.BSP" both become
// "MAPS.BSP". The key is for comparing, not for opening or showing a file.
std::string nameKeyOf(std::string_view name) {
    // Plain ASCII, as nearly every game file is named, upper-cases the same way without the round
    // trip through UTF-16.
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string key(name);
        for (char& c : key) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return key;
    }
    const std::wstring wide = widen(name);
    // An empty name has already been answered above, so an empty result means the conversion gave
    // nothing. The name then serves as its own key, with its letter case kept, as it does when the
    // mapping below fails.
    if (wide.empty()) return std::string(name);
    std::wstring upper(wide.size(), L'\0');
    // This mapping goes character by character, so a buffer of the same length is enough. The
    // invariant locale keeps the key the same under every user's language; Turkish rules would
    // turn "i" into a dotted capital.
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                       static_cast<int>(wide.size()), upper.data(),
                                       static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (length <= 0) return std::string(name);
    upper.resize(static_cast<std::size_t>(length));
    return narrow(upper);
}

}  // namespace tandemir::win
