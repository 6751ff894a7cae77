#pragma once
// The file and volume operations the engine's runs rely on, and the main window's checks of a
// folder (a stored one still exists; a picked one holds hl.exe and lies on NTFS).
// Paths are UTF-8 texts with backslash separators on every side; the Win32 side converts them to
// UTF-16 at the call, the POSIX side reads backslashes as slashes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tandemir {

using Path = std::string;

enum class FsOp { List, Identify, Delete, SetAttributes, CreateFolder, Link, Rename, VolumeQuery, Read, Write };
const char* fsOpName(FsOp op);

// Outcome of one file operation. Failures are values: the walk goes on after them.
struct FsStatus {
    // InUse: held by another run (see FileSystem::lockFolder).
    enum class Kind { Ok, NotFound, AlreadyExists, AccessDenied, NotSameDevice, NotSupported, TooManyLinks, Other, InUse };
    Kind kind = Kind::Ok;
    int nativeError = 0;  // errno on POSIX, GetLastError() on Windows; 0 on success

    bool ok() const { return kind == Kind::Ok; }
    static FsStatus success() { return {}; }
    // A failure of `kind` with the code this platform's own calls give for it, so a failure made up
    // by the in-memory or preview side reads like a real one.
    static FsStatus failure(Kind kind);
    // A code the platform gave, sorted into the kinds the engine tells apart.
    static FsStatus fromNative(int nativeError);
};

// Tells a caller that asked why (`why` may be null).
inline void report(FsStatus* why, FsStatus status) {
    if (why) *why = status;
}

// The platform's own words for a code (strerror, FormatMessageW), as one line of UTF-8.
std::string systemErrorText(int nativeError);

// One row of a platform's table of codes. Each side has exactly one table; the first row of a kind
// is the code that `FsStatus::failure` gives it.
struct NativeErrorCode {
    FsStatus::Kind kind;
    int code;
};
std::span<const NativeErrorCode> nativeErrorCodes();

struct FileIdentity {
    std::uint64_t volume = 0;      // volume serial number / st_dev
    std::uint64_t index = 0;       // file index / inode: one file, however many names
    std::uint64_t size = 0;
    std::uint32_t attributes = 0;  // Win32 attribute bits, or the POSIX st_mode
    std::uint32_t linkCount = 0;   // 0 when the source of the identity could not tell
    bool readOnly = false;
    bool isDirectory = false;
    // Neither a plain file nor a plain folder: a symbolic link, a junction or any other reparse
    // point, a device. Such a name is never followed, linked, replaced or used as a source.
    bool isLink = false;

    bool sameFileAs(const FileIdentity& other) const {
        return volume == other.volume && index == other.index;
    }
};

struct DirEntry {
    std::string name;
    bool isDirectory = false;
    bool isLink = false;  // as FileIdentity::isLink; then isDirectory says nothing
    // Filled when the listing delivers identity in bulk (saves one query per name).
    std::optional<FileIdentity> identity;
    // Where the listing knows only the file index (a POSIX directory entry carries its inode for
    // free; its size costs a stat): that index, or 0 when unknown. Read only when `identity` is
    // empty.
    std::uint64_t listedIndex = 0;
};

// One open listing of one folder, filtered by a mask. "." and ".." are never delivered.
class DirListing {
public:
    virtual ~DirListing() = default;
    virtual bool next(DirEntry& entry) = 0;  // false once exhausted
};

// One plain file open for reading its contents from the start, in blocks.
class FileReader {
public:
    virtual ~FileReader() = default;
    // Puts up to `into.size()` next bytes of the file into `into` and sets `got` to how many; `got`
    // is 0 only at the end of the file. A failure midway is a value, like every file operation's.
    virtual FsStatus read(std::span<char> into, std::size_t& got) = 0;
};

// A file's times in the platform's own measure (Windows: 100 ns since 1601; POSIX: ns since 1970),
// read from one file to be given to a copy of it on the same side; never compared across sides.
struct FileTimes {
    std::int64_t creation = 0;  // 0 where the side keeps none
    std::int64_t lastAccess = 0;
    std::int64_t lastWrite = 0;
};

// A new file open for writing its contents from the start. Destroyed unfinished, it is closed and
// left as it is; the caller removes it.
class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual FsStatus write(std::span<const char> bytes) = 0;
    // Gives the file `times` and the attributes of `like` (its read-only mark among them) and
    // closes it; a failure here leaves the file without them.
    virtual FsStatus finish(const FileTimes& times, const FileIdentity& like) = 0;
};

// What became of FileSystem::replaceChecked.
struct CheckedReplacement {
    enum class Result {
        Replaced,    // `to` now names the file of `from`; the checked file's name is gone
        NotChecked,  // `to` was no longer the checked file (or gone): left as it is, `from` kept
        Failed,      // `status` says why; the checked file is where it was
    };
    Result result = Result::Failed;
    FsStatus status = {};
    // Names the checked file had before it was replaced (0: cannot tell): 1 means its space is freed.
    std::uint32_t linkCount = 0;
    // Failed: a file moved aside that could not go back under its name is held here.
    Path notPutBack = {};
    // Temporary names this act made and could not remove (the caller tries once more).
    std::vector<Path> notRemoved = {};
};

// Holds a folder for one run until destroyed; see FileSystem::lockFolder.
class FolderLock {
public:
    virtual ~FolderLock() = default;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True only for an existing folder.
    virtual bool folderExists(const Path& path) = 0;
    // True only if an entry exists at the path and is not a folder.
    virtual bool fileExists(const Path& path) = 0;

    // Opens a listing of `folder` filtered by `mask` ("*.*" matches every name, "*.ext" matches
    // names ending in ".ext" regardless of letter case). Returns null when the folder cannot be
    // listed, or when the mask matches neither "." nor any entry (so "*.*" opens on an empty folder,
    // "*.wad" does not).
    virtual std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask,
                                             FsStatus* why = nullptr) = 0;

    // The file itself, asked just now: a link at the last component is reported as a link, never
    // followed.
    virtual std::optional<FileIdentity> identify(const Path& path, FsStatus* why = nullptr) = 0;

    // Opens the file at `path` to read its contents, without following a link at the last component
    // (a link there fails to open); sharing every access, so a game holding the file open keeps it.
    virtual std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why = nullptr) = 0;

    // Deleting a read-only file fails on every side, as it does on Windows.
    virtual FsStatus removeFile(const Path& path) = 0;
    // Clears only the read-only bit, passing the other queried attributes back unchanged.
    virtual FsStatus clearReadOnly(const Path& path, const FileIdentity& queried) = 0;
    // Sets the read-only bit again, with the other queried attributes: an act that cleared it and
    // then failed leaves the file as it found it.
    virtual FsStatus restoreReadOnly(const Path& path, const FileIdentity& queried) = 0;
    // Exactly one level; fails if the parent is missing or the name exists.
    virtual FsStatus createFolder(const Path& path) = 0;
    // `newPath` becomes a further name of `existing`; fails if `newPath` exists.
    virtual FsStatus createHardLink(const Path& newPath, const Path& existing) = 0;
    // Renames `from` over the existing file `to` in one step (fails if `to` is read-only).
    virtual FsStatus replaceFile(const Path& from, const Path& to) = 0;
    // Whether every name of the file at `path` could be renamed and removed now. Windows refuses
    // both for any name of a file another program holds open without delete sharing (a running game,
    // a virus scanner, an editor): a temporary name made for such a file could not be taken away
    // again. Success where this side cannot tell or has no such holds.
    virtual FsStatus namesRemovable(const Path& path) {
        (void)path;
        return FsStatus::success();
    }
    // Renames `from` to `to` in one step; fails with AlreadyExists, changing nothing, where `to`
    // exists.
    virtual FsStatus renameFile(const Path& from, const Path& to) = 0;
    // Puts `from` in place of the file at `to` only while `to` is still the very file `checked`
    // (volume, index and size): a file saved or renamed under its name since the check, or one
    // written to another size, is never destroyed. Fails, as replaceFile does, where `to` is
    // read-only. The base form moves `to` aside under a temporary name, looks at what it moved and
    // puts it back when it is not the checked file; a side with an atomic exchange overrides it.
    // Throughout, the checked file has a second temporary name beside it (the keeper): a run killed
    // midway leaves only temporary names that are extra names of a file, or two temporary names of
    // the checked file, which the next run may remove.
    virtual CheckedReplacement replaceChecked(const Path& from, const Path& to, const FileIdentity& checked);

    // A file system for one run over these folders (canonical texts, as resolveFolder gives them):
    // each folder at or below one of them is opened once, the first time a call reaches it, without
    // following a link, and every later call inside it is made relative to that open folder. A
    // folder swapped, moved or replaced by a link meanwhile is then still acted on as the folder first
    // opened, and a link on the way below a root is never followed: nothing outside the roots is
    // reached through them. Null where this side acts by path alone (wrappers, test doubles); the
    // returned object must not outlive this one.
    virtual std::unique_ptr<FileSystem> boundTo(std::span<const Path> roots) {
        (void)roots;
        return nullptr;
    }

    // Name of the file system whose root is given ("C:\\"), such as "NTFS".
    virtual std::optional<std::string> fileSystemName(const Path& root) = 0;
    // Identifies the volume a folder lies on (serial number / mount): two folders can hold hard
    // links to each other only when it is the same.
    virtual std::optional<std::uint64_t> volumeOf(const Path& folder) = 0;
    // False when the folder's file system is known to have no hard links (FAT, exFAT, a CD).
    virtual bool holdsHardLinks(const Path& folder) = 0;

    // Two names in one folder name the same entry exactly when their keys are equal: the name
    // itself where letter case counts (POSIX), a case-folded form where it does not (Windows).
    virtual std::string nameKey(std::string_view name) const { return std::string(name); }
    bool sameName(std::string_view a, std::string_view b) const { return nameKey(a) == nameKey(b); }
    // Whether this side can act on a name its listings show (Windows cannot open "con.wav").
    virtual bool canHoldName(std::string_view name) const {
        (void)name;
        return true;
    }

    // Whether the first three characters of a folder text name its volume's root, as "C:\" does on
    // Windows, so that folders written with other first characters lie on other volumes. A POSIX
    // path from "/" names no volume there; its volume is asked for instead.
    virtual bool leadingCharactersNameVolume(const Path& folder) const {
        (void)folder;
        return true;
    }

    // The folder's one canonical path, every link on the way resolved, with backslash separators;
    // none when it is not a folder or this side cannot name it.
    virtual std::optional<Path> resolveFolder(const Path& folder) = 0;
    // Keeps other runs, in this process or any other, from locking the same folder until the
    // returned object is destroyed; advisory, and nothing is written into the folder. Fails at
    // once, with kind InUse, when another run holds it.
    virtual std::unique_ptr<FolderLock> lockFolder(const Path& folder, FsStatus* why = nullptr) = 0;

    // For copies of files: a game folder made independent of the others again.
    // A new empty file at `path`, open for writing; fails with AlreadyExists, opening nothing, where
    // the name is taken.
    virtual std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why = nullptr) = 0;
    // The file's times, without following a link at the last component.
    virtual std::optional<FileTimes> timesOf(const Path& path, FsStatus* why = nullptr) = 0;
    // The bytes new files may still take on the volume `folder` lies on, for this user.
    virtual std::optional<std::uint64_t> freeSpace(const Path& folder, FsStatus* why = nullptr) = 0;

protected:
    // The first step of replaceChecked: `to` is asked whether it is still the checked file, and that
    // file gets the keeper's name. A result when the replacement ends here; none when `keeper` holds.
    std::optional<CheckedReplacement> keepChecked(const Path& to, const FileIdentity& checked, Path& keeper);
};

// The real file system of the platform this was built for.
std::unique_ptr<FileSystem> makePlatformFileSystem();

// Whether a file system of this name has hard links; an unknown one is taken to have them.
bool fileSystemHoldsHardLinks(std::string_view name);

// Shared by every side so that masks mean the same everywhere.
bool maskMatches(std::string_view mask, std::string_view name);

// A listing that reads one matching entry ahead, so that opening it can tell whether the mask
// matched anything. A side supplies `fetch`, and `askEntry` where its entries carry a bare index.
//
// A directory entry's index is trusted only once one real query in the folder shows that the file
// system fills it in honestly: some FUSE file systems give every entry one dummy number, and then
// every name would look like one file. In such a folder each entry is asked about instead.
class ReadAheadListing : public DirListing {
public:
    // `checkIndexes`: this side's entries carry bare indexes and `askEntry` can confirm them.
    explicit ReadAheadListing(bool checkIndexes = false) : trust_(checkIndexes ? Trust::Unchecked : Trust::Trusted) {}

    // Reads the first entry. False when the listing does not count as open: nothing matched and
    // the mask does not match "." (which every folder holds).
    bool prime(std::string_view mask) {
        havePending_ = fetchChecked(pending_);
        return havePending_ || maskMatches(mask, ".");
    }

    bool next(DirEntry& entry) final {
        if (!havePending_) return false;
        entry = std::move(pending_);
        havePending_ = fetchChecked(pending_);
        return true;
    }

protected:
    virtual bool fetch(DirEntry& entry) = 0;  // false once exhausted
    // The entry of this name as the file system itself tells it, without following a link.
    virtual std::optional<FileIdentity> askEntry(const std::string& name) {
        (void)name;
        return std::nullopt;
    }

private:
    bool fetchChecked(DirEntry& entry) {
        if (!fetch(entry)) return false;
        if (entry.identity || entry.listedIndex == 0 || entry.isLink) return true;
        if (trust_ == Trust::Unchecked) {
            auto asked = askEntry(entry.name);
            trust_ = asked && asked->index == entry.listedIndex ? Trust::Trusted : Trust::Distrusted;
            if (trust_ == Trust::Trusted) return true;
            replaceIndex(entry, std::move(asked));
            return true;
        }
        if (trust_ == Trust::Distrusted) replaceIndex(entry, askEntry(entry.name));
        return true;
    }

    static void replaceIndex(DirEntry& entry, std::optional<FileIdentity> asked) {
        entry.listedIndex = 0;
        if (!asked) return;  // gone since it was listed: the walk meets a missing name
        entry.isDirectory = asked->isDirectory;
        entry.isLink = asked->isLink;
        entry.identity = std::move(asked);
    }

    enum class Trust { Unchecked, Trusted, Distrusted };
    DirEntry pending_;
    bool havePending_ = false;
    Trust trust_;
};

}  // namespace tandemir
