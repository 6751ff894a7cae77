// The POSIX side: folder texts use backslashes like everywhere else in the engine and are turned
// into slashes here. Read-only means "no owner write bit"; deleting or renaming over such a file
// is refused here as Windows refuses it, so that the engine's read-only handling means the same
// on every side.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/fs/FsCounters.h"
#include "engine/fs/PathText.h"
#include "base/UniqueHandle_posix.h"

namespace tandemir {
namespace {

std::string nativePath(const Path& path) { return withSlashes(path); }

FsStatus lastError() { return FsStatus::fromNative(errno); }

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.volume = static_cast<std::uint64_t>(st.st_dev);
    id.index = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.attributes = static_cast<std::uint32_t>(st.st_mode);
    id.linkCount = static_cast<std::uint32_t>(st.st_nlink);
    id.readOnly = (st.st_mode & S_IWUSR) == 0;
    id.isDirectory = S_ISDIR(st.st_mode);
    id.isLink = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
    return id;
}

class PosixListing final : public ReadAheadListing {
public:
    PosixListing(UniqueDir dir, std::string mask)
        : ReadAheadListing(true), dir_(std::move(dir)), mask_(std::move(mask)) {}

private:
    bool fetch(DirEntry& entry) override {
        while (dirent* d = readdir(dir_.get())) {
            std::string_view name = d->d_name;
            if (name == "." || name == ".." || !maskMatches(mask_, name)) continue;
            entry.name.assign(name);
            entry.identity.reset();
            entry.listedIndex = 0;
            entry.isLink = false;
            // A regular file or folder is told by the entry itself, with its inode: folders in
            // step are then seen to be so without a stat per name.
            if (d->d_type == DT_REG || d->d_type == DT_DIR) {
                entry.isDirectory = d->d_type == DT_DIR;
                entry.listedIndex = static_cast<std::uint64_t>(d->d_ino);
                return true;
            }
            if (d->d_type == DT_LNK) {
                entry.isLink = true;
                entry.isDirectory = false;
                return true;
            }
            // A file system that leaves the type open, or something that is neither.
            entry.identity = askEntry(entry.name);
            entry.isDirectory = entry.identity && entry.identity->isDirectory;
            entry.isLink = entry.identity && entry.identity->isLink;
            return true;
        }
        return false;
    }

    std::optional<FileIdentity> askEntry(const std::string& name) override {
        struct stat st{};
        FsCounters::add(fsCounters().entryQueries);
        if (fstatat(dirfd(dir_.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        return identityOf(st);
    }

    UniqueDir dir_;
    std::string mask_;
};

// The folders a bound file system has opened: its roots, opened when it is made, and every folder
// below them that a call has reached, each opened relative to its parent without following a link.
// The least recently used are closed beyond a bound, to stay far from the descriptor limit; one
// reached again is opened again the same way, so it is still never reached through a link.
class HeldFolders {
public:
    explicit HeldFolders(std::span<const Path> roots) {
        for (const Path& root : roots) {
            FsCounters::add(fsCounters().opens);
            UniqueFd fd(open(nativePath(root).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            roots_.push_back({root, std::move(fd), errno});
        }
    }

    // Where `path` lies below a root: the open folder that holds its last name, and that name.
    // False, with nothing set, for a path outside every root (and for a root itself), which is then
    // acted on by its path.
    bool locate(const Path& given, int& dir, std::string& name, FsStatus& failure) {
        const Path path = tidy(given);
        for (auto& root : roots_) {
            if (path.size() <= root.path.size() + 1 || !path.starts_with(root.path) || path[root.path.size()] != '\\')
                continue;
            if (!root.fd.valid()) {
                failure = FsStatus::fromNative(root.error);
                dir = -1;
                return true;
            }
            const auto cut = path.find_last_of('\\');
            name = path.substr(cut + 1);
            dir = folder(root, path.substr(0, cut), failure);
            if (!isSafeComponent(name)) {
                failure = FsStatus::fromNative(EINVAL);
                dir = -1;
            }
            return true;
        }
        return false;
    }

    // The held folder at `path` opened for reading its names: through the handle held, or, the first
    // time, opened for reading and held from then on (one open either way). Null when the path lies
    // outside every root; an invalid descriptor when it cannot be opened, `failure` saying why.
    std::optional<UniqueFd> openForListing(const Path& given, FsStatus& failure) {
        const Path path = tidy(given);
        for (auto& root : roots_) {
            const bool below =
                path.size() > root.path.size() + 1 && path.starts_with(root.path) && path[root.path.size()] == '\\';
            if (path != root.path && !below) continue;
            int dir = path == root.path ? root.fd.get() : -1;
            if (below) {
                if (auto it = held_.find(path); it != held_.end()) {
                    it->second.lastUse = ++clock_;
                    dir = it->second.fd.get();
                }
            }
            if (dir < 0 && path == root.path) {
                failure = FsStatus::fromNative(root.error);
                return UniqueFd();
            }
            if (dir >= 0) {
                UniqueFd fd(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (!fd.valid()) failure = FsStatus::fromNative(errno);
                return fd;
            }
            const auto cut = path.find_last_of('\\');
            const int parent = folder(root, path.substr(0, cut), failure);
            if (parent < 0) return UniqueFd();
            const std::string name = path.substr(cut + 1);
            if (!isSafeComponent(name)) {
                failure = FsStatus::fromNative(EINVAL);
                return UniqueFd();
            }
            UniqueFd fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!fd.valid()) {
                failure = FsStatus::fromNative(errno == ELOOP ? ENOTDIR : errno);
                return fd;
            }
            hold(path, UniqueFd(fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)));
            return fd;
        }
        return std::nullopt;
    }

private:
    struct Root {
        Path path;
        UniqueFd fd;
        int error;
    };
    struct Held {
        UniqueFd fd;
        std::uint64_t lastUse;
    };
    static constexpr std::size_t kMaxHeld = 256;

    static bool isSafeComponent(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

    // One separator between names and none at the end, as the held folders are keyed.
    static Path tidy(const Path& path) {
        if (path.find("\\\\") == Path::npos && !path.ends_with('\\')) return path;
        Path tidied;
        for (char c : path) {
            if (c == '\\' && !tidied.empty() && tidied.back() == '\\') continue;
            tidied += c;
        }
        while (tidied.size() > 1 && tidied.back() == '\\') tidied.pop_back();
        return tidied;
    }

    int folder(Root& root, const Path& path, FsStatus& failure) {
        if (path == root.path) return root.fd.get();
        if (auto it = held_.find(path); it != held_.end()) {
            it->second.lastUse = ++clock_;
            return it->second.fd.get();
        }
        const auto cut = path.find_last_of('\\');
        const int parent = folder(root, path.substr(0, cut), failure);
        if (parent < 0) return -1;
        const std::string name = path.substr(cut + 1);
        if (!isSafeComponent(name)) {
            failure = FsStatus::fromNative(EINVAL);
            return -1;
        }
        FsCounters::add(fsCounters().opens);
        UniqueFd fd(openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) {
            // A link where a folder was: refused as a name that is not a folder.
            failure = FsStatus::fromNative(errno == ELOOP ? ENOTDIR : errno);
            return -1;
        }
        const int got = fd.get();
        hold(path, std::move(fd));
        return got;
    }

    void hold(const Path& path, UniqueFd fd) {
        if (!fd.valid()) return;
        if (held_.size() >= kMaxHeld) forgetOldest();
        held_[path] = {std::move(fd), ++clock_};
    }

    // Half of what is held, the least recently used; the current folder and its parents were
    // used last.
    void forgetOldest() {
        std::vector<std::uint64_t> uses;
        uses.reserve(held_.size());
        for (const auto& [path, held] : held_) uses.push_back(held.lastUse);
        std::nth_element(uses.begin(), uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2), uses.end());
        const std::uint64_t cutoff = uses[uses.size() / 2];
        std::erase_if(held_, [cutoff](const auto& entry) { return entry.second.lastUse < cutoff; });
    }

    std::vector<Root> roots_;
    std::unordered_map<Path, Held> held_;
    std::uint64_t clock_ = 0;
};

class PosixFileSystem final : public FileSystem {
public:
    PosixFileSystem() = default;
    explicit PosixFileSystem(std::span<const Path> roots) : held_(std::make_unique<HeldFolders>(roots)) {}

    std::unique_ptr<FileSystem> boundTo(std::span<const Path> roots) override {
        return std::make_unique<PosixFileSystem>(roots);
    }

    bool leadingCharactersNameVolume(const Path& folder) const override { return !folder.starts_with("/"); }

    // Unbound, a folder the user typed may be reached through links; below a bound root, nothing is.
    bool folderExists(const Path& path) override {
        struct stat st{};
        const Place place = at(path);
        return place.ok() && fstatat(place.dir, place.name.c_str(), &st, place.bound ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
               S_ISDIR(st.st_mode);
    }

    bool fileExists(const Path& path) override {
        struct stat st{};
        const Place place = at(path);
        return place.ok() && fstatat(place.dir, place.name.c_str(), &st, place.bound ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
               !S_ISDIR(st.st_mode);
    }

    std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask,
                                     FsStatus* why) override {
        FsCounters::add(fsCounters().listCalls);
        FsCounters::add(fsCounters().opens);
        UniqueDir dir;
        FsStatus failure;
        if (auto fd = held_ ? held_->openForListing(folder, failure) : std::nullopt) {
            // The folder first reached, read through its own handle.
            if (!fd->valid()) {
                report(why, failure);
                return nullptr;
            }
            dir.reset(fdopendir(fd->get()));
            if (dir) (void)fd->release();
        } else {
            dir.reset(opendir(nativePath(folder).c_str()));
        }
        if (!dir) {
            report(why, lastError());
            return nullptr;
        }
        auto listing = std::make_unique<PosixListing>(std::move(dir), std::string(mask));
        if (!listing->prime(mask)) {
            report(why, FsStatus::failure(FsStatus::Kind::NotFound));
            return nullptr;
        }
        return listing;
    }

    // A stat that does not follow a link at the end: no file is opened.
    std::optional<FileIdentity> identify(const Path& path, FsStatus* why) override {
        FsCounters::add(fsCounters().identifies);
        struct stat st{};
        const Place place = at(path);
        if (!place.ok()) {
            report(why, place.failure);
            return std::nullopt;
        }
        if (fstatat(place.dir, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            report(why, lastError());
            return std::nullopt;
        }
        return identityOf(st);
    }

    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why) override;

    FsStatus removeFile(const Path& path) override {
        FsCounters::add(fsCounters().deletes);
        const Place place = at(path);
        if (!place.ok()) return place.failure;
        if (FsStatus refused = refuseReadOnly(place); !refused.ok()) return refused;
        return unlinkat(place.dir, place.name.c_str(), 0) == 0 ? FsStatus::success() : lastError();
    }

    FsStatus clearReadOnly(const Path& path, const FileIdentity& queried) override {
        FsCounters::add(fsCounters().attributeChanges);
        return setMode(path, static_cast<mode_t>(queried.attributes & 07777) | S_IWUSR);
    }

    FsStatus restoreReadOnly(const Path& path, const FileIdentity& queried) override {
        FsCounters::add(fsCounters().attributeChanges);
        return setMode(path, static_cast<mode_t>(queried.attributes & 07777));
    }

    FsStatus createFolder(const Path& path) override {
        FsCounters::add(fsCounters().folderCreations);
        const Place place = at(path);
        if (!place.ok()) return place.failure;
        return mkdirat(place.dir, place.name.c_str(), 0777) == 0 ? FsStatus::success() : lastError();
    }

    FsStatus createHardLink(const Path& newPath, const Path& existing) override {
        FsCounters::add(fsCounters().links);
        const Place from = at(existing), to = at(newPath);
        if (!from.ok()) return from.failure;
        if (!to.ok()) return to.failure;
        if (linkat(from.dir, from.name.c_str(), to.dir, to.name.c_str(), 0) == 0) return FsStatus::success();
        if (errno != EPERM) return lastError();
        // Linux answers EPERM both where the file system has no hard links at all (FAT through FUSE)
        // and, with protected hard links, for one file of another user that this user may not both
        // read and write: the second is a failure of that file, not of the folders.
        struct stat st {};
        if (fstatat(from.dir, from.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid != geteuid() &&
            faccessat(from.dir, from.name.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
            return {FsStatus::Kind::AccessDenied, EPERM};
        }
        return {FsStatus::Kind::NotSupported, EPERM};
    }

    FsStatus replaceFile(const Path& from, const Path& to) override {
        FsCounters::add(fsCounters().renames);
        const Place source = at(from), target = at(to);
        if (!source.ok()) return source.failure;
        if (!target.ok()) return target.failure;
        if (FsStatus refused = refuseReadOnly(target); !refused.ok()) return refused;
        return renameat(source.dir, source.name.c_str(), target.dir, target.name.c_str()) == 0 ? FsStatus::success()
                                                                                              : lastError();
    }

    FsStatus renameFile(const Path& from, const Path& to) override {
        FsCounters::add(fsCounters().renames);
        const Place source = at(from), target = at(to);
        if (!source.ok()) return source.failure;
        if (!target.ok()) return target.failure;
        const char* fromName = source.name.c_str();
        const char* toName = target.name.c_str();
        if (::renameat2(source.dir, fromName, target.dir, toName, RENAME_NOREPLACE) == 0) return FsStatus::success();
        if (errno != EINVAL && errno != ENOSYS) return lastError();
        // A volume that cannot refuse to replace (ntfs-3g): a second name and then the first one
        // taken away does the same, and the second name is never made over an existing one.
        if (linkat(source.dir, fromName, target.dir, toName, 0) != 0) return lastError();
        if (unlinkat(source.dir, fromName, 0) != 0) {
            const FsStatus failed = lastError();
            (void)unlinkat(target.dir, toName, 0);
            return failed;
        }
        return FsStatus::success();
    }

    CheckedReplacement replaceChecked(const Path& from, const Path& to, const FileIdentity& checked) override;

    std::optional<std::string> fileSystemName(const Path& root) override {
        struct statfs fs{};
        if (statfs(nativePath(root).c_str(), &fs) != 0) return std::nullopt;
        switch (static_cast<unsigned long>(fs.f_type)) {
            case 0x5346544eUL: return "NTFS";  // ntfs and ntfs3; ntfs-3g (fuseblk) gives FUSE's number
            case 0xEF53UL: return "ext4";
            case 0x58465342UL: return "xfs";
            case 0x9123683EUL: return "btrfs";
            case 0x01021994UL: return "tmpfs";
            case 0x794c7630UL: return "overlay";
            case 0x4d44UL: return "FAT";
            case 0x2011BAB0UL: return "exFAT";
            case 0x9660UL: return "CDFS";
            case 0x15013346UL: return "UDF";
            default: return "unknown";
        }
    }

    // The mount rather than the device: a hard link cannot cross from one mount to another even of
    // the same device (a bind mount), and linking would fail for every file.
    std::optional<std::uint64_t> volumeOf(const Path& folder) override {
        const std::string native = nativePath(folder);
#ifdef STATX_MNT_ID
        struct statx stx{};
        if (statx(AT_FDCWD, native.c_str(), 0, STATX_MNT_ID, &stx) == 0 && (stx.stx_mask & STATX_MNT_ID)) {
            return stx.stx_mnt_id;
        }
#endif
        struct stat st{};
        if (stat(native.c_str(), &st) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(st.st_dev);
    }

    bool holdsHardLinks(const Path& folder) override {
        auto name = fileSystemName(folder);
        return !name || fileSystemHoldsHardLinks(*name);
    }

    std::optional<Path> resolveFolder(const Path& folder) override;
    std::unique_ptr<FolderLock> lockFolder(const Path& folder, FsStatus* why) override;

    std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why) override;
    std::optional<FileTimes> timesOf(const Path& path, FsStatus* why) override;
    std::optional<std::uint64_t> freeSpace(const Path& folder, FsStatus* why) override;

private:
    friend class PosixFileReader;

    // Where a call acts: a held folder and a name in it where the path lies below a bound root,
    // else the path itself from the working folder.
    struct Place {
        int dir = AT_FDCWD;
        std::string name;
        bool bound = false;
        FsStatus failure = {};
        bool ok() const { return failure.ok(); }
    };

    Place at(const Path& path) {
        Place place;
        if (held_ && held_->locate(path, place.dir, place.name, place.failure)) {
            place.bound = true;
            return place;
        }
        place.name = nativePath(path);
        return place;
    }

    int exchange(const Path& a, const Path& b) {
        const Place first = at(a), second = at(b);
        if (!first.ok() || !second.ok()) {
            errno = first.ok() ? second.failure.nativeError : first.failure.nativeError;
            return -1;
        }
        return ::renameat2(first.dir, first.name.c_str(), second.dir, second.name.c_str(), RENAME_EXCHANGE);
    }

    static FsStatus refuseReadOnly(const Place& place) {
        struct stat st{};
        if (fstatat(place.dir, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode) &&
            (st.st_mode & S_IWUSR) == 0) {
            return FsStatus::failure(FsStatus::Kind::AccessDenied);
        }
        return FsStatus::success();
    }

    // chmod follows a link at the name; the file is opened without following one, and its mode set
    // through that handle.
    FsStatus setMode(const Path& path, mode_t mode) {
        const Place place = at(path);
        if (!place.ok()) return place.failure;
        UniqueFd fd(openat(place.dir, place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st{};
        if (!fd.valid() || fstat(fd.get(), &st) != 0) return lastError();
        if (!S_ISREG(st.st_mode)) return FsStatus::fromNative(EPERM);
        const std::string handle = "/proc/self/fd/" + std::to_string(fd.get());
        if (chmod(handle.c_str(), mode) == 0) return FsStatus::success();
        if (errno != ENOENT) return lastError();
        // No /proc: by name, just checked to be a plain file.
        return fchmodat(place.dir, place.name.c_str(), mode, 0) == 0 ? FsStatus::success() : lastError();
    }

    std::unique_ptr<HeldFolders> held_;
};

// Reads one plain file front to back.
class PosixFileReader final : public FileReader {
public:
    explicit PosixFileReader(UniqueFd fd) : fd_(std::move(fd)) {}

    FsStatus read(std::span<char> into, std::size_t& got) override {
        got = 0;
        for (;;) {
            const ssize_t n = ::read(fd_.get(), into.data(), into.size());
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                return FsStatus::success();
            }
            if (errno != EINTR) return lastError();
        }
    }

private:
    UniqueFd fd_;
};

// O_NONBLOCK: a name swapped for a FIFO since it was asked must not hang the run at open.
std::unique_ptr<FileReader> PosixFileSystem::openForReading(const Path& path, FsStatus* why) {
    FsCounters::add(fsCounters().fileReads);
    const Place place = at(path);
    if (!place.ok()) {
        report(why, place.failure);
        return nullptr;
    }
    UniqueFd fd(openat(place.dir, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (!fd.valid() || fstat(fd.get(), &st) != 0) {
        if (why) *why = lastError();
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        if (why) *why = FsStatus::fromNative(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return nullptr;
    }
    posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (why) *why = FsStatus::success();
    return std::make_unique<PosixFileReader>(std::move(fd));
}

// The new name and the checked file change places in one step; what came out is then looked at
// under the new name's old place, where nobody else writes, and goes back unless it is the file
// that was checked. A reader of the name sees the old file or the new one, never no file.
CheckedReplacement PosixFileSystem::replaceChecked(const Path& from, const Path& to, const FileIdentity& checked) {
    using Result = CheckedReplacement::Result;
    Path keeper;
    if (auto refused = keepChecked(to, checked, keeper)) return *refused;
    FsCounters::add(fsCounters().renames);
    if (exchange(from, to) != 0) {
        const int error = errno;
        (void)removeFile(keeper);
        if (error == EINVAL || error == ENOSYS) return FileSystem::replaceChecked(from, to, checked);
        if (error == ENOENT) return {Result::NotChecked};
        return {Result::Failed, FsStatus::fromNative(error)};
    }
    const auto cameOut = identify(from, nullptr);
    const bool isChecked = cameOut && !cameOut->isDirectory && !cameOut->isLink && cameOut->sameFileAs(checked) &&
                           cameOut->size == checked.size;
    std::vector<Path> notRemoved;
    auto drop = [&](const Path& name) {
        if (!removeFile(name).ok()) notRemoved.push_back(name);
    };
    if (!isChecked) {
        // Saved under the name after the keeper was made: it goes back, and the checked file, whose
        // name it took, goes with the keeper.
        if (exchange(from, to) != 0) return {Result::Failed, lastError(), 0, from};
        drop(keeper);
        return {Result::NotChecked, {}, 0, {}, notRemoved};
    }
    const std::uint32_t links = cameOut->linkCount > 0 ? cameOut->linkCount - 1 : 0;
    // The keeper last: a run killed between the two leaves the keeper, which the next run removes.
    drop(from);
    drop(keeper);
    return {Result::Replaced, FsStatus::success(), links, {}, notRemoved};
}

// The lock lives in the open folder's file description: closing it, or the process ending in any
// way, releases it.
class PosixFolderLock final : public FolderLock {
public:
    explicit PosixFolderLock(UniqueFd fd) : fd_(std::move(fd)) {}

private:
    UniqueFd fd_;
};

std::optional<Path> PosixFileSystem::resolveFolder(const Path& folder) {
    char resolved[PATH_MAX];
    if (!realpath(nativePath(folder).c_str(), resolved)) return std::nullopt;
    Path path = resolved;
    // A name holding a backslash cannot be written as an engine path: this side would read it as
    // a separator and reach another folder.
    if (path.find('\\') != Path::npos) return std::nullopt;
    struct stat st{};
    if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

std::unique_ptr<FolderLock> PosixFileSystem::lockFolder(const Path& folder, FsStatus* why) {
    UniqueFd fd(open(nativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // flock, not fcntl locks: those belong to the process, so a second run in this process would
    // not be refused, and closing any descriptor of the folder would drop them.
    if (!fd.valid() || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (why) *why = lastError();
        return nullptr;
    }
    if (why) *why = FsStatus::success();
    return std::make_unique<PosixFolderLock>(std::move(fd));
}

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

struct timespec timespecOf(std::int64_t nanoseconds) {
    struct timespec time{};
    time.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    time.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    if (time.tv_nsec < 0) {
        time.tv_nsec += 1'000'000'000;
        --time.tv_sec;
    }
    return time;
}

class PosixFileWriter final : public FileWriter {
public:
    explicit PosixFileWriter(UniqueFd fd) : fd_(std::move(fd)) {}

    FsStatus write(std::span<const char> bytes) override {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return lastError();
            }
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        }
        return FsStatus::success();
    }

    FsStatus finish(const FileTimes& times, const FileIdentity& like) override {
        const struct timespec both[2] = {timespecOf(times.lastAccess), timespecOf(times.lastWrite)};
        if (futimens(fd_.get(), both) != 0) return lastError();
        if (fchmod(fd_.get(), static_cast<mode_t>(like.attributes & 07777)) != 0) return lastError();
        // Closed here so that a failure to write back the last bytes is told.
        if (::close(fd_.release()) != 0) return lastError();
        return FsStatus::success();
    }

private:
    UniqueFd fd_;
};

// Owner-only until finished: nobody else opens a half-made copy.
std::unique_ptr<FileWriter> PosixFileSystem::createNewFile(const Path& path, FsStatus* why) {
    FsCounters::add(fsCounters().opens);
    const Place place = at(path);
    if (!place.ok()) {
        report(why, place.failure);
        return nullptr;
    }
    UniqueFd fd(openat(place.dir, place.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        report(why, lastError());
        return nullptr;
    }
    report(why, FsStatus::success());
    return std::make_unique<PosixFileWriter>(std::move(fd));
}

std::optional<FileTimes> PosixFileSystem::timesOf(const Path& path, FsStatus* why) {
    struct stat st{};
    const Place place = at(path);
    if (!place.ok()) {
        report(why, place.failure);
        return std::nullopt;
    }
    if (fstatat(place.dir, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        report(why, lastError());
        return std::nullopt;
    }
    return FileTimes{.creation = 0, .lastAccess = nanoseconds(st.st_atim), .lastWrite = nanoseconds(st.st_mtim)};
}

std::optional<std::uint64_t> PosixFileSystem::freeSpace(const Path& folder, FsStatus* why) {
    struct statvfs vfs{};
    if (statvfs(nativePath(folder).c_str(), &vfs) != 0) {
        report(why, lastError());
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

}  // namespace

std::unique_ptr<FileSystem> makePlatformFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace tandemir
