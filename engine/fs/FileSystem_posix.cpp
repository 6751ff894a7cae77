// The POSIX side: folder texts use backslashes like everywhere else in the engine and are turned
// into slashes here. Read-only means "no owner write bit"; deleting or renaming over such a file
// is refused here as Windows refuses it, so that the engine's read-only handling means the same
// on every side.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/fs/FsCounters.h"
#include "engine/fs/GameFolders.h"
#include "engine/fs/HeldFolders.h"
#include "engine/fs/PathText.h"
#include "engine/fs/ReadAheadListing.h"
#include "engine/fs/TemporaryNames.h"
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
    id.lastWrite = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    id.readOnly = (st.st_mode & S_IWUSR) == 0;
    id.isDirectory = S_ISDIR(st.st_mode);
    id.isLink = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
    return id;
}

// A name asked without following a link. The volume is the mount, not the device: a hard link cannot
// cross from one mount to another even of the same device (a bind mount), so two folders there are
// on two volumes, as the run's check says before any link fails.
std::optional<FileIdentity> identityAt(int dir, const char* name, FsStatus* why) {
#ifdef STATX_MNT_ID
    struct statx stx{};
    const int flags = AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(dir, name, flags, STATX_BASIC_STATS | STATX_MNT_ID, &stx) != 0) {
        report(why, lastError());
        return std::nullopt;
    }
    struct stat st{};
    st.st_dev = static_cast<dev_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor));
    st.st_ino = static_cast<ino_t>(stx.stx_ino);
    st.st_size = static_cast<off_t>(stx.stx_size);
    st.st_mode = stx.stx_mode;
    st.st_nlink = stx.stx_nlink;
    st.st_mtim.tv_sec = static_cast<time_t>(stx.stx_mtime.tv_sec);
    st.st_mtim.tv_nsec = static_cast<long>(stx.stx_mtime.tv_nsec);
    FileIdentity id = identityOf(st);
    if (stx.stx_mask & STATX_MNT_ID) id.volume = stx.stx_mnt_id;
    return id;
#else
    struct stat st{};
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW | (*name ? 0 : AT_EMPTY_PATH)) != 0) {
        report(why, lastError());
        return std::nullopt;
    }
    return identityOf(st);
#endif
}

// Entries read straight from the kernel into one buffer per listing, a folder's worth at a time.
class PosixListing final : public ReadAheadListing {
public:
    PosixListing(std::shared_ptr<const UniqueFd> dir, std::string mask, IndexTrust& trust)
        : ReadAheadListing(trust), dir_(std::move(dir)), mask_(std::move(mask)),
          buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {}

private:
    static constexpr std::size_t kBufferBytes = 32 * 1024;

    bool fetch(DirEntry& entry) override {
        for (;;) {
            if (at_ >= filled_) {
                // A failure midway ends the listing as readdir's would.
                const ssize_t got = ended_ ? 0 : ::getdents64(dir_->get(), buffer_.get(), kBufferBytes);
                if (got <= 0) {
                    ended_ = true;
                    return false;
                }
                filled_ = static_cast<std::size_t>(got);
                at_ = 0;
            }
            const auto* d = reinterpret_cast<const dirent64*>(buffer_.get() + at_);
            at_ += d->d_reclen;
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
    }

    std::optional<FileIdentity> askEntry(const std::string& name) override {
        FsCounters::add(fsCounters().entryQueries);
        return identityAt(dir_->get(), name.c_str(), nullptr);
    }

    std::shared_ptr<const UniqueFd> dir_;
    std::string mask_;
    std::unique_ptr<char[]> buffer_;
    std::size_t filled_ = 0, at_ = 0;
    bool ended_ = false;
};

std::string fileSystemNameOf(const struct statfs& fs) {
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

class PosixFolderLock final : public FolderLock {
public:
    explicit PosixFolderLock(UniqueFd fd) : fd_(std::move(fd)) {}

private:
    UniqueFd fd_;
};

// Below its roots a run refuses a path it was not given: nothing is ever reached by a text.
constexpr int kOutsideTheRoots = ELOOP;

bool isSafeComponent(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// One separator between names and none at the end, as the held folders are keyed.
Path tidy(const Path& path) {
    if (path.find("\\\\") == Path::npos && !(path.size() > 1 && path.ends_with('\\'))) return path;
    Path tidied;
    for (char c : path) {
        if (c == '\\' && !tidied.empty() && tidied.back() == '\\') continue;
        tidied += c;
    }
    while (tidied.size() > 1 && tidied.back() == '\\') tidied.pop_back();
    return tidied;
}

// A folder opened from "/" one name at a time, none of them followed where it is a link: no link
// anywhere on the way leads it elsewhere.
UniqueFd openWithoutLinks(const Path& folder, int& error) {
    FsCounters::add(fsCounters().opens);
    UniqueFd at(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::string path = nativePath(tidy(folder));
    if (!path.starts_with("/")) {
        error = ENOENT;
        return UniqueFd();
    }
    for (std::size_t start = 1; at.valid() && start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        if (!isSafeComponent(name)) {
            error = EINVAL;
            return UniqueFd();
        }
        FsCounters::add(fsCounters().opens);
        at.reset(openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!at.valid()) error = errno == ELOOP ? ENOTDIR : errno;
    return at;
}

// The game folders of one run: each root opened once, and every folder below it that a call has
// reached, opened relative to its parent without following a link. The least recently used are
// closed beyond a bound; one reached again is opened again the same way, so it is still never reached
// through a link.
class PosixGameFolders final : public GameFolders {
public:
    explicit PosixGameFolders(std::span<const Path> roots) : GameFolders({roots.begin(), roots.end()}) {
        for (const Path& root : roots) {
            int error = 0;
            UniqueFd fd = openWithoutLinks(root, error);
            roots_.push_back({tidy(root), std::move(fd), error});
        }
    }

    FsStatus rootStatus(std::size_t root) const override {
        return roots_[root].fd.valid() ? FsStatus::success() : FsStatus::fromNative(roots_[root].error);
    }

    std::optional<std::string> fileSystemName(std::size_t root) override {
        struct statfs fs{};
        if (!roots_[root].fd.valid() || fstatfs(roots_[root].fd.get(), &fs) != 0) return std::nullopt;
        return fileSystemNameOf(fs);
    }

    // The lock lives in the open folder's file description: closing it, or the process ending in any
    // way, releases it. flock, not fcntl locks: those belong to the process, so a second run in this
    // process would not be refused, and closing any descriptor of the folder would drop them.
    std::unique_ptr<FolderLock> lock(std::size_t root, FsStatus* why) override {
        UniqueFd fd(roots_[root].fd.valid() ? openat(roots_[root].fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
        if (!fd.valid() || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            report(why, roots_[root].fd.valid() ? lastError() : rootStatus(root));
            return nullptr;
        }
        report(why, FsStatus::success());
        return std::make_unique<PosixFolderLock>(std::move(fd));
    }

    std::optional<VolumeSpace> freeSpace(std::size_t root, FsStatus* why) override {
        struct statvfs vfs{};
        if (!roots_[root].fd.valid() || fstatvfs(roots_[root].fd.get(), &vfs) != 0) {
            report(why, roots_[root].fd.valid() ? lastError() : rootStatus(root));
            return std::nullopt;
        }
        return VolumeSpace{static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize),
                           static_cast<std::uint32_t>(vfs.f_frsize)};
    }

    FsStatus mayAddNames(const Path& folder) override {
        const Place place = at(folder);
        if (!place.ok()) return FsStatus::success();  // told where the run meets it
        if (::faccessat(place.dir, place.name.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return FsStatus::success();
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS) return {FsStatus::Kind::AccessDenied, error};
        return FsStatus::success();
    }

    std::string nameKey(std::string_view name) const override { return std::string(name); }
    bool canHoldName(std::string_view) const override { return true; }

    std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask, FsStatus* why) override {
        FsCounters::add(fsCounters().listCalls);
        FsCounters::add(fsCounters().opens);
        FsStatus failure;
        std::shared_ptr<const UniqueFd> fd = openForListing(folder, failure);
        if (!fd) {
            report(why, failure);
            return nullptr;
        }
        // Whether entries tell true indexes is the file system's own way: learnt once per mount.
        struct stat folderStat{};
        if (::fstat(fd->get(), &folderStat) != 0) {
            report(why, lastError());
            return nullptr;
        }
        IndexTrust& trust = indexTrust_.try_emplace(folderStat.st_dev, IndexTrust::Unchecked).first->second;
        auto listing = std::make_unique<PosixListing>(std::move(fd), std::string(mask), trust);
        if (!listing->prime(mask)) {
            report(why, FsStatus::failure(FsStatus::Kind::NotFound));
            return nullptr;
        }
        return listing;
    }

    // A stat that does not follow a link: no file is opened.
    std::optional<FileIdentity> identify(const Path& path, FsStatus* why) override {
        FsCounters::add(fsCounters().identifies);
        const Place place = at(path, /*rootItself=*/true);
        if (!place.ok()) {
            report(why, place.failure);
            return std::nullopt;
        }
        return identityAt(place.dir, place.name.c_str(), why);
    }

    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why) override;

    FsStatus removeFile(const Path& path) override {
        FsCounters::add(fsCounters().deletes);
        const Place place = at(path);
        if (!place.ok()) return place.failure;
        if (FsStatus refused = refuseReadOnly(place); !refused.ok()) return refused;
        return unlinkat(place.dir, place.name.c_str(), 0) == 0 ? FsStatus::success() : lastError();
    }

    FsStatus setReadOnly(const Path& path, const FileIdentity& queried, bool readOnly) override {
        FsCounters::add(fsCounters().attributeChanges);
        const mode_t mode = static_cast<mode_t>(queried.attributes & 07777);
        return setMode(path, readOnly ? static_cast<mode_t>(mode & ~S_IWUSR) : static_cast<mode_t>(mode | S_IWUSR));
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
        return linkFailure(from.dir, from.name.c_str(), AT_SYMLINK_NOFOLLOW);
    }

    // Linux answers EPERM both where the file system has no hard links at all (FAT through FUSE)
    // and, with protected hard links, for one file of another user that this user may not both
    // read and write: the second is a failure of that file, not of the folders. `dir` and `name` (with
    // `flags`) reach the file that was to be linked.
    static FsStatus linkFailure(int dir, const char* name, int flags) {
        if (errno != EPERM) return lastError();
        struct stat st {};
        if (fstatat(dir, name, &st, flags) == 0 && st.st_uid != geteuid() &&
            faccessat(dir, name, R_OK | W_OK, AT_EACCESS) != 0) {
            return {FsStatus::Kind::AccessDenied, EPERM};
        }
        return {FsStatus::Kind::NotSupported, EPERM};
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
        // To one of this program's own names, which no other program makes and the folder's lock
        // keeps other runs from making: where it is free, a plain rename replaces nothing. It also
        // keeps the file known to FUSE under a name, where a descriptor held of it (ntfs-3g forgets
        // the file of a descriptor whose name went, even with other names left).
        if (target.name.starts_with(kTempPrefix)) {
            struct stat st {};
            if (fstatat(target.dir, toName, &st, AT_SYMLINK_NOFOLLOW) == 0) return FsStatus::fromNative(EEXIST);
            if (errno != ENOENT) return lastError();
            if (::renameat(source.dir, fromName, target.dir, toName) != 0) return lastError();
            return FsStatus::success();
        }
        // A volume that cannot refuse to replace (ntfs-3g): the name is taken first, to a name only
        // this process uses (a plain rename cannot replace anything there), then given the new name as
        // a further one, which is never made over an existing name, and the taken name goes. Whatever
        // another program saves under `from` meanwhile is never what goes.
        const std::string taken = makeTempName();
        if (::renameat(source.dir, fromName, source.dir, taken.c_str()) != 0) return lastError();
        if (linkat(source.dir, taken.c_str(), target.dir, toName, 0) != 0) {
            const FsStatus failed = lastError();
            // Back under its name, never over another file; where that was taken meanwhile, the file
            // stays under the taken name, which the next run finds and tells.
            if (linkat(source.dir, taken.c_str(), source.dir, fromName, 0) == 0) (void)unlinkat(source.dir, taken.c_str(), 0);
            return failed;
        }
        (void)unlinkat(source.dir, taken.c_str(), 0);
        return FsStatus::success();
    }

    FsStatus exchange(const Path& a, const Path& b) override {
        FsCounters::add(fsCounters().renames);
        const Place first = at(a), second = at(b);
        if (!first.ok()) return first.failure;
        if (!second.ok()) return second.failure;
        if (::renameat2(first.dir, first.name.c_str(), second.dir, second.name.c_str(), RENAME_EXCHANGE) == 0)
            return FsStatus::success();
        // ntfs-3g and older kernels cannot exchange: said so, and nothing changed.
        if (errno == EINVAL || errno == ENOSYS) return {FsStatus::Kind::NotSupported, errno};
        return lastError();
    }

    std::unique_ptr<HeldFile> hold(const Path& path, FsStatus* why, HoldFor purpose) override;
    std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why) override;

private:
    friend class PosixFileReader;
    friend class PosixHeldFile;

    // Where a call acts: a held folder and a name in it.
    struct Place {
        int dir = -1;
        std::string name;
        FsStatus failure = {};
        bool ok() const { return failure.ok(); }
    };

    struct Root {
        Path path;
        UniqueFd fd;
        int error;
    };
    struct Held {
        // The first listing of a folder reads through the very descriptor then held: its reading
        // position is of no use to the calls made relative to it.
        std::shared_ptr<const UniqueFd> fd;
        std::uint64_t lastUse;
    };
    std::unordered_map<dev_t, IndexTrust> indexTrust_;  // by the device a folder lies on
    // Each held folder is a descriptor. The soft limit on descriptors (1 024 by default) is raised
    // toward the hard one to hold kMostHeldFolders, with room left for the walk's listings (one per
    // level in each game), the files it reads and the front end's own; where the hard limit allows
    // less, fewer are held.
    static constexpr std::size_t kOtherDescriptors = 512;
    static std::size_t mostHeldHere() {
        static const std::size_t most = [] {
            rlimit limit{};
            if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::size_t{256};
            const rlim_t wanted = kMostHeldFolders + kOtherDescriptors;
            if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
                rlimit raised = limit;
                raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
                if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
            }
            if (limit.rlim_cur == RLIM_INFINITY) return kMostHeldFolders;
            const rlim_t room = limit.rlim_cur > 2 * kOtherDescriptors ? limit.rlim_cur - kOtherDescriptors : limit.rlim_cur / 2;
            return std::min<std::size_t>(kMostHeldFolders, static_cast<std::size_t>(room));
        }();
        return most;
    }

    // The root `path` is, or lies strictly below: its index.
    std::optional<std::size_t> rootIndex(const Path& path, bool& isRoot) const {
        for (std::size_t i = 0; i < roots_.size(); ++i) {
            const Path& root = roots_[i].path;
            if (path == root) {
                isRoot = true;
                return i;
            }
            if (path.size() > root.size() + 1 && path.starts_with(root) && path[root.size()] == '\\') {
                isRoot = false;
                return i;
            }
        }
        return std::nullopt;
    }

    // The open folder that holds `path`'s last name, and that name; with `rootItself`, a root is its
    // own descriptor and an empty name.
    Place at(const Path& given, bool rootItself = false) {
        Place place;
        const Path path = tidy(given);
        bool isRoot = false;
        const auto root = rootIndex(path, isRoot);
        if (!root || (isRoot && !rootItself)) {
            place.failure = FsStatus::fromNative(kOutsideTheRoots);
            return place;
        }
        Root& r = roots_[*root];
        if (!r.fd.valid()) {
            place.failure = FsStatus::fromNative(r.error);
            return place;
        }
        if (isRoot) {
            place.dir = r.fd.get();
            return place;
        }
        const auto cut = path.find_last_of('\\');
        place.name = path.substr(cut + 1);
        place.dir = folder(r, path.substr(0, cut), place.failure);
        if (place.dir >= 0 && !isSafeComponent(place.name)) {
            place.failure = FsStatus::fromNative(EINVAL);
            place.dir = -1;
        }
        return place;
    }

    // The folder at `path` opened for reading its names: through the handle held, or, the first
    // time, opened for reading and held from then on (one open either way). None where it fails.
    std::shared_ptr<const UniqueFd> openForListing(const Path& given, FsStatus& failure) {
        const Path path = tidy(given);
        bool isRoot = false;
        const auto root = rootIndex(path, isRoot);
        if (!root) {
            failure = FsStatus::fromNative(kOutsideTheRoots);
            return nullptr;
        }
        Root& r = roots_[*root];
        int dir = -1;
        if (isRoot) {
            dir = r.fd.get();
            if (dir < 0) {
                failure = FsStatus::fromNative(r.error);
                return nullptr;
            }
        } else if (auto it = held_.find(path); it != held_.end()) {
            it->second.lastUse = ++clock_;
            dir = it->second.fd->get();
        }
        if (dir >= 0) {
            UniqueFd fd(openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!fd.valid()) {
                failure = lastError();
                return nullptr;
            }
            return std::make_shared<const UniqueFd>(std::move(fd));
        }
        const auto cut = path.find_last_of('\\');
        const int parent = folder(r, path.substr(0, cut), failure);
        if (parent < 0) return nullptr;
        const std::string name = path.substr(cut + 1);
        if (!isSafeComponent(name)) {
            failure = FsStatus::fromNative(EINVAL);
            return nullptr;
        }
        UniqueFd fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) {
            failure = FsStatus::fromNative(errno == ELOOP ? ENOTDIR : errno);
            return nullptr;
        }
        auto shared = std::make_shared<const UniqueFd>(std::move(fd));
        hold(path, shared);
        return shared;
    }

    int folder(Root& root, const Path& path, FsStatus& failure) {
        if (path == root.path) return root.fd.get();
        if (auto it = held_.find(path); it != held_.end()) {
            it->second.lastUse = ++clock_;
            return it->second.fd->get();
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
        hold(path, std::make_shared<const UniqueFd>(std::move(fd)));
        return got;
    }

    void hold(const Path& path, std::shared_ptr<const UniqueFd> fd) {
        // The current folder and those above it were used last.
        if (held_.size() >= mostHeldHere()) {
            letGoOlderHalf(held_, [](const Held& held) { return held.lastUse; }, [](const Path&) { return false; });
        }
        held_[path] = {std::move(fd), ++clock_};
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

    std::vector<Root> roots_;
    std::unordered_map<Path, Held> held_;
    std::uint64_t clock_ = 0;
};

std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Reads one plain file front to back.
class PosixFileReader final : public FileReader {
public:
    PosixFileReader(UniqueFd fd, const struct stat& opened)
        : fd_(std::move(fd)),
          times_{.creation = 0, .lastAccess = nanoseconds(opened.st_atim), .lastWrite = nanoseconds(opened.st_mtim)},
          index_(static_cast<std::uint64_t>(opened.st_ino)) {}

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

    FileTimes times() const override { return times_; }
    std::uint64_t fileIndex() const override { return index_; }

private:
    UniqueFd fd_;
    FileTimes times_;
    std::uint64_t index_;
};

// O_NONBLOCK: a name swapped for a FIFO since it was asked must not hang the run at open.
std::unique_ptr<FileReader> PosixGameFolders::openForReading(const Path& path, FsStatus* why) {
    FsCounters::add(fsCounters().fileReads);
    const Place place = at(path);
    if (!place.ok()) {
        report(why, place.failure);
        return nullptr;
    }
    UniqueFd fd(openat(place.dir, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (!fd.valid() || fstat(fd.get(), &st) != 0) {
        report(why, lastError());
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        report(why, FsStatus::fromNative(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
        return nullptr;
    }
    // A file the kernel's first read-ahead takes whole gains nothing from the hint but a call.
    constexpr off_t kFirstReadAhead = 128 * 1024;
    if (st.st_size > kFirstReadAhead) posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    report(why, FsStatus::success());
    return std::make_unique<PosixFileReader>(std::move(fd), st);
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
std::unique_ptr<FileWriter> PosixGameFolders::createNewFile(const Path& path, FsStatus* why) {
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

// A file held open (O_PATH, without following a link at its name) from the hold until the object
// goes: its identity is asked of the descriptor, so no file made later can pass for it, and a
// further name is given to the very file the descriptor holds, through /proc/self/fd (the way a file
// made with O_TMPFILE gets its name), not to whatever its name holds by then.
class PosixHeldFile final : public TakingHeldFile {
public:
    PosixHeldFile(PosixGameFolders& fs, Path path, UniqueFd fd, const FileIdentity& first)
        : TakingHeldFile(fs, std::move(path), first), fs_(fs), fd_(std::move(fd)), unasked_(first) {}

    std::optional<FileIdentity> identity(FsStatus* why) override {
        // The first question, asked before anything is done with the hold, is answered by the look
        // the hold itself made through the same descriptor: a first sync makes one link a name, and a
        // second look of each source would cost as much as the link.
        if (unasked_) return std::exchange(unasked_, std::nullopt);
        FsCounters::add(fsCounters().identifies);
        FsStatus failed;
        if (auto now = identityAt(fd_.get(), "", &failed)) return now;
        // A descriptor never loses its file but on FUSE, which forgets the file of a descriptor
        // whose name went, whatever names are left (ntfs-3g, after a move it makes as a further
        // name and a removal): there the file is the one under the name it was moved to, if that
        // is still the file held.
        if (failed.nativeError == ENOENT) {
            if (auto byName = fs_.identify(path(), nullptr); byName && byName->index == first().index) return byName;
        }
        report(why, failed);
        return std::nullopt;
    }

    FsStatus linkAt(const Path& newPath) override {
        FsCounters::add(fsCounters().links);
        unasked_.reset();
        const PosixGameFolders::Place to = fs_.at(newPath);
        if (!to.ok()) return to.failure;
        if (!linksTheHeldFile()) return fs_.createHardLink(newPath, path());
        // Straight from the descriptor where Linux lets this process (one that may search every
        // folder, and since 6.10 the descriptor's own opener); else through its /proc entry, whose
        // look-up costs about as much as the link. Refused, the first answers "no such file", as both
        // do for a file whose last name went: a link through /proc right after tells which it was.
        enum : int { kUntried, kDirect, kThroughProc };
        static std::atomic<int> way{kUntried};
        if (way.load(std::memory_order_relaxed) != kThroughProc) {
            if (linkat(fd_.get(), "", to.dir, to.name.c_str(), AT_EMPTY_PATH) == 0) {
                way.store(kDirect, std::memory_order_relaxed);
                return FsStatus::success();
            }
            if (errno != ENOENT || way.load(std::memory_order_relaxed) == kDirect)
                return PosixGameFolders::linkFailure(fd_.get(), "", AT_EMPTY_PATH);
        }
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        if (linkat(AT_FDCWD, self.c_str(), to.dir, to.name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            way.store(kThroughProc, std::memory_order_relaxed);
            return FsStatus::success();
        }
        return PosixGameFolders::linkFailure(AT_FDCWD, self.c_str(), 0);
    }

    // Without /proc (a chroot, a container without it) the link goes by the name.
    bool linksTheHeldFile() const override {
        static const bool hasProc = ::access("/proc/self/fd", X_OK) == 0;
        return hasProc;
    }

    FsStatus moveTo(const std::string& name) override {
        unasked_.reset();
        return TakingHeldFile::moveTo(name);
    }
    FsStatus remove() override {
        unasked_.reset();
        return TakingHeldFile::remove();
    }

private:
    PosixGameFolders& fs_;
    UniqueFd fd_;
    std::optional<FileIdentity> unasked_;  // the hold's own look, until the first question or act
};

std::unique_ptr<HeldFile> PosixGameFolders::hold(const Path& path, FsStatus* why, HoldFor) {
    FsCounters::add(fsCounters().opens);
    const Place place = at(path);
    if (!place.ok()) {
        report(why, place.failure);
        return nullptr;
    }
    UniqueFd fd(openat(place.dir, place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        report(why, lastError());
        return nullptr;
    }
    const auto first = identityAt(fd.get(), "", why);
    if (!first) return nullptr;
    return std::make_unique<PosixHeldFile>(*this, path, std::move(fd), *first);
}

// A folder read by a person's path for a search, entry by entry: a link is marked, never followed.
class PathListing final : public DirListing {
public:
    explicit PathListing(UniqueDir dir) : dir_(std::move(dir)) {}
    bool next(DirEntry& entry) override {
        while (const dirent* d = ::readdir(dir_.get())) {
            const std::string_view name = d->d_name;
            if (name == "." || name == "..") continue;
            entry = DirEntry{};
            entry.name.assign(name);
            if (d->d_type == DT_REG || d->d_type == DT_DIR || d->d_type == DT_LNK) {
                entry.isDirectory = d->d_type == DT_DIR;
                entry.isLink = d->d_type == DT_LNK;
                entry.listedIndex = static_cast<std::uint64_t>(d->d_ino);
            } else {
                entry.identity = identityAt(::dirfd(dir_.get()), d->d_name, nullptr);
                entry.isDirectory = entry.identity && entry.identity->isDirectory;
                entry.isLink = entry.identity && entry.identity->isLink;
            }
            return true;
        }
        return false;
    }

private:
    UniqueDir dir_;
};

// A folder the user typed may be reached through links: it is resolved to its one canonical path,
// which the run then opens without following any.
class PosixFileSystem final : public FileSystem {
public:
    bool leadingCharactersNameVolume(const Path& folder) const override { return !folder.starts_with("/"); }

    bool folderExists(const Path& path) override {
        struct stat st{};
        return stat(nativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }

    bool fileExists(const Path& path) override {
        struct stat st{};
        return stat(nativePath(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    }

    std::optional<Path> resolveFolder(const Path& folder) override {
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

    std::optional<std::string> fileSystemName(const Path& root) override {
        struct statfs fs{};
        if (statfs(nativePath(root).c_str(), &fs) != 0) return std::nullopt;
        return fileSystemNameOf(fs);
    }

    std::unique_ptr<DirListing> listFolder(const Path& folder, FsStatus* why) override {
        UniqueFd fd(::open(nativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) {
            report(why, lastError());
            return nullptr;
        }
        UniqueDir dir(::fdopendir(fd.get()));
        if (!dir) {
            report(why, lastError());
            return nullptr;
        }
        fd.release();  // the stream owns it now
        report(why, FsStatus::success());
        return std::make_unique<PathListing>(std::move(dir));
    }

    std::optional<FileIdentity> identifyPath(const Path& path, FsStatus* why) override {
        auto id = identityAt(AT_FDCWD, nativePath(path).c_str(), why);
        if (id) report(why, FsStatus::success());
        return id;
    }

    std::optional<std::string> readSmallFile(const Path& path, std::size_t maxBytes, FsStatus* why) override {
        UniqueFd fd(::open(nativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat st{};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
            report(why, lastError());
            return std::nullopt;
        }
        if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
            report(why, FsStatus::fromNative(S_ISREG(st.st_mode) ? EFBIG : EISDIR));
            return std::nullopt;
        }
        std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                report(why, lastError());
                return std::nullopt;
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        report(why, FsStatus::success());
        return bytes;
    }

    std::unique_ptr<GameFolders> openGameFolders(std::span<const Path> roots) override {
        return std::make_unique<PosixGameFolders>(roots);
    }
};

}  // namespace

std::unique_ptr<FileSystem> makePlatformFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace tandemir
