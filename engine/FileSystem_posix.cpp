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

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>

#include "FileSystem.h"
#include "FsCounters.h"
#include "PathText.h"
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

    std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask,
                                     FsStatus* why) override {
        FsCounters::add(fsCounters().listCalls);
        FsCounters::add(fsCounters().opens);
        UniqueDir dir(opendir(nativePath(folder).c_str()));
        if (!dir) {
            if (why) *why = lastError();
            return nullptr;
        }
        auto listing = std::make_unique<PosixListing>(std::move(dir), std::string(mask));
        if (!listing->prime(mask)) {
            if (why) *why = FsStatus::failure(FsStatus::Kind::NotFound);
            return nullptr;
        }
        return listing;
    }

    // A stat by path that does not follow a link at the end: no file is opened.
    std::optional<FileIdentity> identify(const Path& path, FsStatus* why) override {
        FsCounters::add(fsCounters().identifies);
        struct stat st{};
        if (lstat(nativePath(path).c_str(), &st) != 0) {
            if (why) *why = lastError();
            return std::nullopt;
        }
        return identityOf(st);
    }

    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why) override;

    FsStatus removeFile(const Path& path) override {
        FsCounters::add(fsCounters().deletes);
        std::string native = nativePath(path);
        if (FsStatus refused = refuseReadOnly(native); !refused.ok()) return refused;
        return unlink(native.c_str()) == 0 ? FsStatus::success() : lastError();
    }

    FsStatus clearReadOnly(const Path& path, const FileIdentity& queried) override {
        FsCounters::add(fsCounters().attributeChanges);
        auto mode = static_cast<mode_t>(queried.attributes & 07777) | S_IWUSR;
        return chmod(nativePath(path).c_str(), mode) == 0 ? FsStatus::success() : lastError();
    }

    FsStatus restoreReadOnly(const Path& path, const FileIdentity& queried) override {
        FsCounters::add(fsCounters().attributeChanges);
        auto mode = static_cast<mode_t>(queried.attributes & 07777);
        return chmod(nativePath(path).c_str(), mode) == 0 ? FsStatus::success() : lastError();
    }

    FsStatus createFolder(const Path& path) override {
        FsCounters::add(fsCounters().folderCreations);
        return mkdir(nativePath(path).c_str(), 0777) == 0 ? FsStatus::success() : lastError();
    }

    FsStatus createHardLink(const Path& newPath, const Path& existing) override {
        FsCounters::add(fsCounters().links);
        if (linkat(AT_FDCWD, nativePath(existing).c_str(), AT_FDCWD, nativePath(newPath).c_str(), 0) == 0)
            return FsStatus::success();
        if (errno != EPERM) return lastError();
        // Linux answers EPERM both where the file system has no hard links at all (FAT through FUSE)
        // and, with protected hard links, for one file of another user that this user may not both
        // read and write: the second is a failure of that file, not of the folders.
        struct stat st {};
        const std::string native = nativePath(existing);
        if (lstat(native.c_str(), &st) == 0 && st.st_uid != geteuid() && access(native.c_str(), R_OK | W_OK) != 0) {
            return {FsStatus::Kind::AccessDenied, EPERM};
        }
        return {FsStatus::Kind::NotSupported, EPERM};
    }

    FsStatus replaceFile(const Path& from, const Path& to) override {
        FsCounters::add(fsCounters().renames);
        std::string nativeTo = nativePath(to);
        if (FsStatus refused = refuseReadOnly(nativeTo); !refused.ok()) return refused;
        return renameat(AT_FDCWD, nativePath(from).c_str(), AT_FDCWD, nativeTo.c_str()) == 0
                   ? FsStatus::success()
                   : lastError();
    }

    FsStatus renameFile(const Path& from, const Path& to) override {
        FsCounters::add(fsCounters().renames);
        const std::string nativeFrom = nativePath(from), nativeTo = nativePath(to);
        if (::renameat2(AT_FDCWD, nativeFrom.c_str(), AT_FDCWD, nativeTo.c_str(), RENAME_NOREPLACE) == 0)
            return FsStatus::success();
        if (errno != EINVAL && errno != ENOSYS) return lastError();
        // A volume that cannot refuse to replace (ntfs-3g): a second name and then the first one
        // taken away does the same, and the second name is never made over an existing one.
        if (linkat(AT_FDCWD, nativeFrom.c_str(), AT_FDCWD, nativeTo.c_str(), 0) != 0) return lastError();
        if (unlinkat(AT_FDCWD, nativeFrom.c_str(), 0) != 0) {
            const FsStatus failed = lastError();
            (void)unlinkat(AT_FDCWD, nativeTo.c_str(), 0);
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
    int exchange(const Path& a, const Path& b) {
        return ::renameat2(AT_FDCWD, nativePath(a).c_str(), AT_FDCWD, nativePath(b).c_str(), RENAME_EXCHANGE);
    }
    static FsStatus refuseReadOnly(const std::string& native) {
        struct stat st{};
        if (lstat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
            return FsStatus::failure(FsStatus::Kind::AccessDenied);
        }
        return FsStatus::success();
    }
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
    UniqueFd fd(open(nativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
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
    UniqueFd fd(open(nativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        report(why, lastError());
        return nullptr;
    }
    report(why, FsStatus::success());
    return std::make_unique<PosixFileWriter>(std::move(fd));
}

std::optional<FileTimes> PosixFileSystem::timesOf(const Path& path, FsStatus* why) {
    struct stat st{};
    if (lstat(nativePath(path).c_str(), &st) != 0) {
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
