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
    // When its contents last changed, in the side's own measure (as FileTimes::lastWrite); 0 where
    // the source of the identity could not tell. Names given or taken away leave it as it is, so it
    // tells a file written to since it was made from one that was only renamed.
    std::int64_t lastWrite = 0;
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

// A file's times in the platform's own measure (Windows: 100 ns since 1601; POSIX: ns since 1970),
// read from one file to be given to a copy of it on the same side; never compared across sides.
struct FileTimes {
    std::int64_t creation = 0;  // 0 where the side keeps none
    std::int64_t lastAccess = 0;
    std::int64_t lastWrite = 0;
};

// One plain file open for reading its contents from the start, in blocks.
class FileReader {
public:
    virtual ~FileReader() = default;
    // Puts up to `into.size()` next bytes of the file into `into` and sets `got` to how many; `got`
    // is 0 only at the end of the file. A failure midway is a value, like every file operation's.
    virtual FsStatus read(std::span<char> into, std::size_t& got) = 0;
    // The file's times as the open found them: the ones a copy of what is read takes.
    virtual FileTimes times() const = 0;
    // The index of the very file opened (as FileIdentity::index), whatever its name holds since.
    virtual std::uint64_t fileIndex() const = 0;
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

// Holds a folder for one run until destroyed; see GameFolders::lock.
class FolderLock {
public:
    virtual ~FolderLock() = default;
};

class GameFolders;

// What only a person's text needs: whether a typed folder is there, its one canonical path, the file
// system of a drive the picker is shown. Nothing here changes a file: a run, a preview, a game made
// independent and a space report act only through the game folders that `openGameFolders` opened.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True only for an existing folder.
    virtual bool folderExists(const Path& path) = 0;
    // True only if an entry exists at the path and is not a folder.
    virtual bool fileExists(const Path& path) = 0;
    // The folder's one canonical path, every link on the way resolved, with backslash separators;
    // none when it is not a folder or this side cannot name it.
    virtual std::optional<Path> resolveFolder(const Path& folder) = 0;
    // Name of the file system whose root is given ("C:\\"), such as "NTFS".
    virtual std::optional<std::string> fileSystemName(const Path& root) = 0;

    // Two names in one folder name the same entry exactly when their keys are equal: the name
    // itself where letter case counts (POSIX), a case-folded form where it does not (Windows).
    virtual std::string nameKey(std::string_view name) const { return std::string(name); }
    bool sameName(std::string_view a, std::string_view b) const { return nameKey(a) == nameKey(b); }
    // Whether the first three characters of a folder text name its volume's root, as "C:\" does on
    // Windows, so that folders written with other first characters lie on other volumes. A POSIX
    // path from "/" names no volume there; its volume is asked for instead.
    virtual bool leadingCharactersNameVolume(const Path& folder) const {
        (void)folder;
        return true;
    }

    // What a search for game folders reads, by a person's path and changing nothing: the drives to
    // look on, a folder's names, a name's identity, a small text file. Each answers "not supported"
    // (or no drive) where a side has no such thing to offer.
    // The roots ("C:\\") of the fixed drives, in letter order; none where this side names no drives.
    virtual std::vector<Path> fixedDriveRoots() { return {}; }
    // The folder's names, a link among them marked and never followed; the folder itself is not
    // entered when it is a link. Null (and why) when it cannot be listed.
    virtual std::unique_ptr<DirListing> listFolder(const Path& folder, FsStatus* why) {
        (void)folder;
        report(why, FsStatus::failure(FsStatus::Kind::NotSupported));
        return nullptr;
    }
    // The identity of the name itself, a link at its end not followed.
    virtual std::optional<FileIdentity> identifyPath(const Path& path, FsStatus* why) {
        (void)path;
        report(why, FsStatus::failure(FsStatus::Kind::NotSupported));
        return std::nullopt;
    }
    // A plain file's bytes, when it holds no more than `maxBytes`; a larger one is refused.
    virtual std::optional<std::string> readSmallFile(const Path& path, std::size_t maxBytes, FsStatus* why) {
        (void)path;
        (void)maxBytes;
        report(why, FsStatus::failure(FsStatus::Kind::NotSupported));
        return std::nullopt;
    }

    // Opens each of these canonical folders (as resolveFolder gives them) once, without following a
    // link anywhere on its path, and holds it until the result is destroyed: every check, lock and
    // act on them is made through what it returns, so a folder swapped, moved or replaced by a link
    // meanwhile is still the folder first opened. Never null; a root that could not be opened so
    // says why (GameFolders::rootStatus). The result must not outlive this object.
    virtual std::unique_ptr<GameFolders> openGameFolders(std::span<const Path> roots) = 0;
};

// The real file system of the platform this was built for.
std::unique_ptr<FileSystem> makePlatformFileSystem();

// Whether a file system of this name has hard links; an unknown one is taken to have them.
bool fileSystemHoldsHardLinks(std::string_view name);

// Shared by every side so that masks mean the same everywhere.
bool maskMatches(std::string_view mask, std::string_view name);

}  // namespace tandemir
