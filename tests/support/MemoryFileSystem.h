#pragma once
// A file system held in memory, with Windows' rules (a read-only file can be neither deleted nor
// renamed over) and a way to make any single operation fail, so tests can show that a failure at
// any point leaves every file as it was. It holds symbolic links with POSIX meaning (followed on
// the way to a name, not at the name itself), and can compare names without regard to letter case
// as Windows volumes do.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/fs/GameFolders.h"
#include "engine/link/NameRules.h"

namespace tandemir {

class MemoryFileSystem final : public FileSystem {
public:
    MemoryFileSystem();
    ~MemoryFileSystem() override;

    // Building a tree: parents are created as needed. A file gets its own identity.
    void addFolder(const Path& path);
    void addFile(const Path& path, const std::string& contents, bool readOnly = false);
    // A folder (no contents) or file made of these very names, which may hold separators, as a
    // POSIX name may hold a backslash: such a name cannot be reached by any path.
    void addByNames(const std::vector<std::string>& names, const std::optional<std::string>& contents);
    // A symbolic link whose text is `target`: absolute, or relative to the link's folder.
    void addLink(const Path& path, const std::string& target);
    // Names longer than this many bytes cannot be made, as on a real volume.
    void setMaxNameLength(std::size_t bytes) { maxNameLength_ = bytes; }
    // Letter case stops counting in names (ASCII and Cyrillic letters). Only before anything is added.
    void setIgnoreCase(bool ignoreCase) { ignoreCase_ = ignoreCase; }
    // Runs just before every call of `op`, with the call's path: a test changes the tree there, as
    // another program would between two steps of a run.
    void beforeEach(FsOp op, std::function<void(const Path&)> hook) { hooks_[op] = std::move(hook); }

    // The file at `path` is held open from now on by another program that does not share deleting,
    // as a running game holds its map: no name of it can be renamed or removed, as on Windows.
    void holdOpen(const Path& path);
    // Moves a name in one step, replacing a file there, as another program would: no hook runs.
    FsStatus moveName(const Path& from, const Path& to) { return move(from, to, true); }
    // Changes a file's contents in place, as a program writing into it would: same file, same names.
    void setContents(const Path& path, const std::string& contents);

    // Reading it back.
    std::optional<std::string> contents(const Path& path) const;
    struct Snapshot {
        std::string path;  // relative to the snapshot's root, backslashes, folders end with "\"
        std::uint64_t fileIndex;
        std::uint32_t linkCount;
        std::string contents;  // a link's target, after "->"
        bool readOnly;
        bool operator==(const Snapshot&) const = default;
    };
    std::vector<Snapshot> snapshot(const Path& root) const;

    // Failures: every call of `op` on exactly `path` fails with `kind`.
    void failOn(FsOp op, const Path& path, FsStatus::Kind kind = FsStatus::Kind::Other);
    // Every call of `op` on a path `chosen` picks fails with `kind`.
    void failWhen(FsOp op, std::function<bool(const Path&)> chosen, FsStatus::Kind kind = FsStatus::Kind::Other) {
        failWhen_[op] = {std::move(chosen), kind};
    }
    // The Nth call (1-based) of `op`, on any path, fails; later ones succeed.
    void failNth(FsOp op, int n, FsStatus::Kind kind = FsStatus::Kind::Other);
    // Reading the file at `path` fails with `kind` once it has reached `offset` bytes: the bytes before
    // are delivered, then every read fails, as a bad sector midway would.
    void failReadingAt(const Path& path, std::uint64_t offset, FsStatus::Kind kind = FsStatus::Kind::Other) {
        readFailures_[path] = {offset, kind};
    }
    // A read hands over at most this many bytes (0: as many as asked), as a network volume may.
    void setReadChunk(std::size_t bytes) { readChunk_ = bytes; }
    // Bytes handed over by every reader so far.
    std::uint64_t bytesRead() const { return *bytesRead_; }
    // Links beyond this many names per file fail, as NTFS refuses its 1025th name.
    void setMaxLinks(std::uint32_t maxLinks) { maxLinks_ = maxLinks; }
    // Everything at and below `mountPoint` lies on the volume `serial` (the longest match wins);
    // all else lies on volume 1.
    void setVolume(const Path& mountPoint, std::uint64_t serial);
    void setFileSystemName(const std::string& firstComponent, const std::string& name);
    int callCount(FsOp op) const;
    // What a listing tells of each entry: everything (as on Windows), only the file index (as a
    // POSIX directory entry), the name alone, so the engine must ask per name, or one dummy index
    // for every entry, as some FUSE file systems do.
    enum class ListingDetail { Identity, IndexOnly, NameOnly, DummyIndex };
    void setListingDetail(ListingDetail detail) { listingDetail_ = detail; }
    // What freeSpace reports, and how many bytes new files may still take: a write beyond it fails as
    // on a full disk. Unlimited until set.
    void setFreeSpace(std::uint64_t bytes) { freeSpace_ = bytes; }
    // The folder counts as held by a run of another process from now on.
    void lockFromAnotherProcess(const Path& folder);

    // The path side.
    bool folderExists(const Path& path) override;
    bool fileExists(const Path& path) override;
    // The folder's path with links followed, one backslash between names and none at the end.
    std::optional<Path> resolveFolder(const Path& folder) override;
    std::optional<std::string> fileSystemName(const Path& root) override;
    std::string nameKey(std::string_view name) const override;
    // As the real sides: while the returned object lives, a folder below a root is held from the
    // first call that reaches it, and every later call finds it there, wherever it was moved; a
    // link below a root is never followed, nor one on the way to a root. Calls made straight to this
    // object meanwhile (a test changing the tree, as another program would) take the same road.
    std::unique_ptr<GameFolders> openGameFolders(std::span<const Path> roots) override;
    // What a search for games reads: the drives set here (none until set), and the tree by path.
    void setFixedDrives(std::vector<Path> roots) { fixedDrives_ = std::move(roots); }
    std::vector<Path> fixedDriveRoots() override { return fixedDrives_; }
    std::unique_ptr<DirListing> listFolder(const Path& folder, FsStatus* why) override;
    std::optional<FileIdentity> identifyPath(const Path& path, FsStatus* why) override { return identify(path, why); }
    std::optional<std::string> readSmallFile(const Path& path, std::size_t maxBytes, FsStatus* why) override;

    // Every call a run makes, by path, for the game folders above and for tests looking at the tree.
    std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask, FsStatus* why = nullptr);
    std::optional<FileIdentity> identify(const Path& path, FsStatus* why = nullptr);
    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why = nullptr);
    FsStatus removeFile(const Path& path);
    FsStatus clearReadOnly(const Path& path, const FileIdentity& queried);
    FsStatus restoreReadOnly(const Path& path, const FileIdentity& queried);
    FsStatus createFolder(const Path& path);
    FsStatus createHardLink(const Path& newPath, const Path& existing);
    FsStatus replaceFile(const Path& from, const Path& to);
    FsStatus renameFile(const Path& from, const Path& to);
    // Two names change places, as Linux's exchange does; NotSupported where setCanExchange(false)
    // made this side one that cannot (Windows, ntfs-3g). Passes FsOp::Rename's failures.
    FsStatus exchangeNames(const Path& a, const Path& b);
    void setCanExchange(bool canExchange) { canExchange_ = canExchange; }
    FsStatus namesRemovable(const Path& path);
    std::optional<std::uint64_t> volumeOf(const Path& folder);
    std::unique_ptr<FolderLock> lockFolder(const Path& folder, FsStatus* why = nullptr);
    // A side that ignores letter case stands for Windows, which cannot open every name it lists.
    bool canHoldName(std::string_view name) const { return !ignoreCase_ || windowsCanHoldName(name); }
    // As the file system named for the path's first component (see setFileSystemName) has them.
    bool holdsHardLinks(const Path& folder);
    // A file added to the tree has times of its own, derived from its index; a copy gets them from
    // FileWriter::finish. A write (and making a new file) passes FsOp::Write's failures and hooks.
    std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why = nullptr);
    std::optional<std::uint64_t> freeSpace(const Path& folder, FsStatus* why = nullptr);
    // The allocation unit freeSpace reports with (0: not told); files take whole units of it.
    void setAllocationUnit(std::uint32_t bytes) { allocationUnit_ = bytes; }
    std::uint32_t allocationUnit() const { return allocationUnit_; }

    struct Node;
    struct HeldFolders;

private:
    FsStatus markReadOnly(const Path& path, bool readOnly);
    FsStatus move(const Path& from, const Path& to, bool replace);
    std::optional<FsStatus> injected(FsOp op, const Path& path);
    std::uint64_t volumeSerial(const Path& path) const;
    FileIdentity identityOf(const Node& node, const Path& path) const;
    // The node at `path`, following links on the way and, when asked, at the end too.
    std::shared_ptr<Node> find(const Path& path, bool followLast) const;
    // The same below a bound root; none for a path outside every root.
    std::optional<std::shared_ptr<Node>> findHeld(const Path& path, bool followLast) const;
    friend class MemoryGameFolders;
    std::shared_ptr<Node> findWithoutLinks(const Path& path) const;
    std::shared_ptr<HeldFolders> held_;
    struct Place;
    Place placeOf(const Path& path) const;

    std::shared_ptr<Node> root_;
    std::uint64_t nextIndex_ = 1;
    std::uint32_t maxLinks_ = 1024;
    ListingDetail listingDetail_ = ListingDetail::Identity;
    std::map<std::pair<FsOp, std::string>, FsStatus::Kind> failOn_;
    std::map<FsOp, std::pair<int, FsStatus::Kind>> failNth_;
    std::map<FsOp, int> calls_;
    std::map<std::string, std::uint64_t> volumes_;
    std::map<std::string, std::string> fileSystemNames_;
    // Indexes of the folders held; shared with the locks, which may outlive this object.
    std::shared_ptr<std::set<std::uint64_t>> lockedFolders_ = std::make_shared<std::set<std::uint64_t>>();
    std::map<FsOp, std::function<void(const Path&)>> hooks_;
    std::map<FsOp, std::pair<std::function<bool(const Path&)>, FsStatus::Kind>> failWhen_;
    std::map<std::string, std::pair<std::uint64_t, FsStatus::Kind>> readFailures_;
    std::size_t readChunk_ = 0;
    std::shared_ptr<std::uint64_t> bytesRead_ = std::make_shared<std::uint64_t>(0);  // readers may outlive this
    bool ignoreCase_ = false;
    bool canExchange_ = true;
    std::uint32_t allocationUnit_ = 0;
    std::size_t maxNameLength_ = 0;  // 0: no limit
    std::optional<std::uint64_t> freeSpace_;
    std::vector<Path> fixedDrives_;
    FsStatus nameAllowed(const std::string& name) const;
};

}  // namespace tandemir
