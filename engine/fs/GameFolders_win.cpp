// The Win32 side of the game folders: each root opened once from its volume's root, one name at a
// time without following a reparse point; each folder below opened once with NtCreateFile relative
// to its parent; every call made relative to a held folder (engine/fs/NtFileCalls_win.h).
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/fs/FsCounters.h"
#include "engine/fs/GameFolders.h"
#include "engine/fs/HeldFolders.h"
#include "engine/fs/NtFileCalls_win.h"
#include "engine/fs/WinFiles_win.h"
#include "engine/fs/WindowsNames.h"
#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"

namespace tandemir {

namespace {

using namespace win;

// The code of a refusal to go through a link on the way below a root, into a folder that is no
// longer where it was opened, or to a path outside every root: "The file cannot be accessed by the
// system", a failure of one name.
constexpr DWORD kNotFollowed = ERROR_CANT_ACCESS_FILE;

// The attribute bits SetFileAttributesW accepts; the others a query shows cannot be set.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_TEMPORARY |
                                      FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Access for a folder handle held for a run: list it, open names in it, read its attributes.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The folder held as long as this process keeps a handle to a mutex named after the folder's
// volume and file id: the object goes with its last handle, also when a run is killed.
class WinFolderLock final : public FolderLock {
public:
    explicit WinFolderLock(UniqueKernelHandle mutex) : mutex_(std::move(mutex)) {}

private:
    UniqueKernelHandle mutex_;
};

class WinGameFolders final : public GameFolders {
public:
    explicit WinGameFolders(std::span<const Path> roots) : GameFolders({roots.begin(), roots.end()}) {
        for (const Path& root : roots) {
            rootKeys_.push_back(key(root));
            rootStatus_.push_back(openRoot(root));
        }
    }

    FsStatus rootStatus(std::size_t root) const override { return rootStatus_[root]; }

    std::optional<std::string> fileSystemName(std::size_t root) override {
        const auto held = rootFolder(root);
        if (!held) return std::nullopt;
        WCHAR name[MAX_PATH + 1] = {};
        if (!::GetVolumeInformationByHandleW(held->handle.get(), nullptr, 0, nullptr, nullptr, nullptr, name,
                                             MAX_PATH + 1))
            return std::nullopt;
        return narrow(name);
    }

    std::unique_ptr<FolderLock> lock(std::size_t root, FsStatus* why) override {
        // LockFileEx refuses folder handles (ERROR_INVALID_HANDLE), so a named kernel object stands
        // for the lock: creating it exists-or-fails in one step across every process of the machine.
        const auto held = rootFolder(root);
        BY_HANDLE_FILE_INFORMATION info;
        if (!held) {
            report(why, rootStatus_[root]);
            return nullptr;
        }
        if (!::GetFileInformationByHandle(held->handle.get(), &info)) {
            report(why, lastStatus());
            return nullptr;
        }
        const std::wstring name = lockName(held->handle.get(), info);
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

    // The volume of the held folder, asked through its handle: its free allocation units and their size.
    std::optional<VolumeSpace> freeSpace(std::size_t root, FsStatus* why) override {
        const auto held = rootFolder(root);
        if (!held) {
            report(why, rootStatus_[root]);
            return std::nullopt;
        }
        struct FullSize {
            LARGE_INTEGER totalUnits;
            LARGE_INTEGER callerAvailableUnits;
            LARGE_INTEGER actualAvailableUnits;
            ULONG sectorsPerUnit;
            ULONG bytesPerSector;
        } size{};
        IO_STATUS_BLOCK io{};
        const NTSTATUS status =
            ::NtQueryVolumeInformationFile(held->handle.get(), &io, &size, sizeof size, FileFsFullSizeInformation);
        if (!NT_SUCCESS(status)) {
            report(why, ntStatus(status));
            return std::nullopt;
        }
        const std::uint64_t unit = static_cast<std::uint64_t>(size.sectorsPerUnit) * size.bytesPerSector;
        return VolumeSpace{static_cast<std::uint64_t>(size.callerAvailableUnits.QuadPart) * unit,
                           static_cast<std::uint32_t>(unit)};
    }

    // Asking for the rights to add files and folders is refused at the open, by the folder's access
    // list, exactly where the run's links and folders would be. Delete-child is not asked: a user
    // with "Modify" rights removes names through each file's own delete right and would be refused
    // wrongly.
    FsStatus mayAddNames(const Path& folder) override {
        FsStatus status;
        const auto held = folderAt(folder, status);
        if (!held) return FsStatus::success();  // told where the run meets it
        UniqueFile handle;
        const NTSTATUS opened = nt::openAt(held->handle.get(), L"", FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY, FILE_OPEN,
                                           FILE_DIRECTORY_FILE, handle);
        if (NT_SUCCESS(opened)) return FsStatus::success();
        const FsStatus refused = ntStatus(opened);
        if (refused.nativeError == ERROR_ACCESS_DENIED || refused.nativeError == ERROR_WRITE_PROTECT)
            return {FsStatus::Kind::AccessDenied, refused.nativeError};
        return FsStatus::success();
    }

    std::string nameKey(std::string_view name) const override { return nameKeyOf(name); }
    bool canHoldName(std::string_view name) const override { return windowsCanHoldName(name); }

    std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask, FsStatus* why) override {
        FsCounters::add(fsCounters().listCalls);
        report(why, FsStatus::success());
        FsStatus status;
        const auto held = folderAt(folder, status);
        if (!held) {
            report(why, status);
            return nullptr;
        }
        // A listing reads through a handle whose reading position is its own. The first listing of
        // a folder reads through the held handle itself, which the calls made relative to it do not
        // move (no further open, nor a duplicate); a later one opens the folder once more, relative
        // to the held handle.
        bool first = false;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            first = !std::exchange(held->lent, true);
        }
        SubfolderSink noteSubfolder;
        if (runsUnderWine()) {
            noteSubfolder = [this, held](std::string_view name, std::uint64_t index, std::int64_t creationTime) {
                std::lock_guard<std::recursive_mutex> lock(mutex_);
                held->listedSubfolders[nameKeyOf(name)] = {index, creationTime};
            };
        }
        if (first) return listFolder(held->handle.get(), held, held->volume, mask, why, std::move(noteSubfolder));
        UniqueFile dir;
        FsCounters::add(fsCounters().opens);
        const NTSTATUS opened = nt::openAt(held->handle.get(), L"", FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                           FILE_OPEN, FILE_DIRECTORY_FILE, dir);
        if (!NT_SUCCESS(opened)) {
            report(why, ntStatus(opened));
            return nullptr;
        }
        return listFolder(std::move(dir), held->volume, mask, why, std::move(noteSubfolder));
    }

    std::optional<FileIdentity> identify(const Path& path, FsStatus* why) override {
        FsCounters::add(fsCounters().identifies);
        FsStatus status;
        UniqueFile file;
        if (isRoot(path)) {
            const auto held = folderAt(path, status);
            if (held) {
                HANDLE copy = nullptr;
                if (::DuplicateHandle(::GetCurrentProcess(), held->handle.get(), ::GetCurrentProcess(), &copy, 0,
                                      FALSE, DUPLICATE_SAME_ACCESS))
                    file.reset(copy);
                else
                    status = lastStatus();
            }
        } else if (auto place = placeOf(path, status)) {
            status = openIn(*place, FILE_READ_ATTRIBUTES, 0, file);
        }
        if (!status.ok()) {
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
        identity.isLink = isLinkOpenedByOneName(file.get(), info, path);
        return identity;
    }

    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why) override {
        FsStatus status;
        auto place = placeOf(path, status);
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
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || isLinkOpenedByOneName(file.get(), info, path)) {
            report(why, statusOf(ERROR_ACCESS_DENIED));
            return nullptr;
        }
        report(why, FsStatus::success());
        return readerOf(std::move(file), info);
    }

    FsStatus removeFile(const Path& path) override {
        FsStatus status;
        auto place = placeOf(path, status);
        FsCounters::add(fsCounters().deletes);
        if (!place) return status;
        UniqueFile file;
        if (status = openIn(*place, DELETE | FILE_READ_ATTRIBUTES, FILE_NON_DIRECTORY_FILE, file); !status.ok())
            return status;
        return deleteOpened(file.get(), *place);
    }

    FsStatus setReadOnly(const Path& path, const FileIdentity& queried, bool readOnly) override {
        DWORD attrs = queried.attributes & kSettableAttributes;
        if (readOnly) {
            attrs = (attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_READONLY;
        } else {
            attrs &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
            if (attrs == 0) attrs = FILE_ATTRIBUTE_NORMAL;  // 0 would leave the attributes unchanged
        }
        FsStatus status;
        auto place = placeOf(path, status);
        FsCounters::add(fsCounters().attributeChanges);
        if (!place) return status;
        UniqueFile file;
        if (status = openIn(*place, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, file); !status.ok()) return status;
        FILE_BASIC_INFO basic{};  // times of 0 stay as they are
        basic.FileAttributes = attrs;
        return resultOf(::SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic));
    }

    FsStatus createFolder(const Path& path) override {
        FsStatus status;
        auto place = placeOf(path, status);
        FsCounters::add(fsCounters().folderCreations);
        if (!place) return status;
        UniqueFile made;
        const NTSTATUS created = nt::openAt(place->folder->handle.get(), place->leaf, kFolderAccess, FILE_CREATE,
                                            FILE_DIRECTORY_FILE, made);
        if (!NT_SUCCESS(created)) return ntStatus(created);
        // The folder just made is held as it is: the walk goes on in it without opening it again.
        auto held = std::make_shared<Folder>();
        held->handle = std::move(made);
        if (describe(*held, nullptr, place->folder.get()).ok()) {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            remember(key(path), std::move(held));
        }
        return FsStatus::success();
    }

    FsStatus createHardLink(const Path& newPath, const Path& existing) override {
        FsCounters::add(fsCounters().links);
        return giveName(existing, newPath, FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES, /*link=*/true);
    }

    FsStatus renameFile(const Path& from, const Path& to) override {
        FsCounters::add(fsCounters().renames);
        return giveName(from, to, DELETE | FILE_READ_ATTRIBUTES, /*link=*/false);
    }

    // NTFS has no exchange of two names.
    FsStatus exchange(const Path&, const Path&) override { return statusOf(ERROR_NOT_SUPPORTED); }

    // Opening for delete shares with every holder that allows it: a sharing violation (32) means one
    // does not, and no name of the file could go now. Nothing is changed by asking.
    FsStatus namesRemovable(const Path& path) override {
        FsStatus status;
        auto place = placeOf(path, status);
        if (!place) return status;
        UniqueFile file;
        return openIn(*place, DELETE | FILE_READ_ATTRIBUTES, FILE_NON_DIRECTORY_FILE, file);
    }

    std::unique_ptr<HeldFile> hold(const Path& path, FsStatus* why, HoldFor purpose) override;

    std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why) override {
        FsStatus status;
        auto place = placeOf(path, status);
        UniqueFile file;
        if (place) {
            FsCounters::add(fsCounters().opens);
            status = ntStatus(nt::openAt(place->folder->handle.get(), place->leaf, GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                         FILE_CREATE, FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, file));
        }
        report(why, status);
        if (!status.ok()) return nullptr;
        return writerOf(std::move(file));
    }

private:
    friend class WinHeldFile;

    // A folder as its parent's listing showed it. The time it was made goes with its index: Wine's
    // index is the inode number, which a folder made since may have again.
    struct ListedFolder {
        std::uint64_t index;
        std::int64_t creationTime;
    };

    // One folder held open for the run.
    struct Folder {
        UniqueFile handle;
        DWORD volume = 0;     // serial, as listings report it
        // What its path must still lead to under Wine: asked of the handle the first time it is needed.
        std::optional<FileIdInfo128> id;
        bool lent = false;    // the handle's own reading position went to a listing
        // Under Wine: each folder its listings showed in it, by key.
        std::unordered_map<std::string, ListedFolder> listedSubfolders;
        std::uint64_t lastUse = 0;
    };
    using FolderRef = std::shared_ptr<Folder>;

    // A name inside a root: the folder holding it, held, and the name.
    struct Place {
        FolderRef folder;
        Path folderText;
        std::wstring leaf;
    };

    static Path withoutTrailingSeparator(Path path) {
        // "C:\" keeps its separator; "C:\x\" loses it.
        while (path.size() > 3 && path.back() == '\\') path.pop_back();
        return path;
    }

    // Held folders are keyed as Windows compares their names.
    static std::string key(const Path& path) { return nameKeyOf(withoutTrailingSeparator(path)); }

    // The root `path` lies strictly below, if any.
    bool inside(const std::string& k) const {
        return std::any_of(rootKeys_.begin(), rootKeys_.end(), [&](const std::string& r) {
            return k.size() > r.size() && k.compare(0, r.size(), r) == 0 && (r.back() == '\\' || k[r.size()] == '\\');
        });
    }
    bool isRoot(const Path& path) const { return isRootKey(key(path)); }
    bool isRootKey(const std::string& k) const {
        return std::find(rootKeys_.begin(), rootKeys_.end(), k) != rootKeys_.end();
    }

    // A root opened once, by the canonical text the checks resolved, and refused unless its handle
    // names exactly that text: a link or junction put anywhere on the way since it was resolved
    // leads elsewhere, and the handle then says so (Wine shows a POSIX link the same way). A volume
    // mounted into a folder on the way is no link: the canonical text already goes through it.
    FsStatus openRoot(const Path& root) {
        const Path text = withoutTrailingSeparator(root);
        auto folder = std::make_shared<Folder>();
        FsCounters::add(fsCounters().opens);
        folder->handle.reset(::CreateFileW(longPath(text).c_str(), kFolderAccess, kShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!folder->handle) return lastStatus();
        if (FsStatus described = describe(*folder, &text); !described.ok()) return described;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        folder->lastUse = ++uses_;
        held_[key(text)] = std::move(folder);
        return FsStatus::success();
    }

    FolderRef rootFolder(std::size_t root) {
        FsStatus status;
        return rootStatus_[root].ok() ? folderAt(roots()[root], status) : nullptr;
    }

    // None, and why: `path` is a root, lies outside every root, or its folder cannot be reached.
    std::optional<Place> placeOf(const Path& path, FsStatus& status) {
        status = FsStatus::success();
        const Path trimmed = withoutTrailingSeparator(path);
        if (!inside(key(trimmed))) {
            status = statusOf(kNotFollowed);
            return std::nullopt;
        }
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
        if (isRootKey(k)) {
            // A root that could not be opened, or was let go: never opened again by its text.
            for (std::size_t i = 0; i < rootKeys_.size(); ++i) {
                if (rootKeys_[i] == k) status = rootStatus_[i].ok() ? statusOf(kNotFollowed) : rootStatus_[i];
            }
            return nullptr;
        }
        auto place = placeOf(text, status);
        if (!place) return nullptr;
        auto folder = std::make_shared<Folder>();
        FsCounters::add(fsCounters().opens);
        const NTSTATUS opened = nt::openAt(place->folder->handle.get(), place->leaf, kFolderAccess, FILE_OPEN,
                                           FILE_DIRECTORY_FILE, folder->handle);
        if (!NT_SUCCESS(opened)) {
            status = ntStatus(opened);
            return nullptr;
        }
        if (status = describe(*folder, &text, place->folder.get()); !status.ok()) return nullptr;
        remember(k, folder);
        return folder;
    }

    // A name opened in a held folder (or a root, checked when it was opened) without following a
    // link is a link exactly when it bears the reparse mark. Only Wine, which shows a POSIX link as
    // the file it leads to, needs the name its handle gives: on Windows that question asks the
    // volume's mount points for every file.
    static bool isLinkOpenedByOneName(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info, const Path& opened) {
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
        return runsUnderWine() && openedThroughLink(file, info, longPath(opened));
    }

    // Checks a folder just opened (a folder, no link) and notes its volume. `opened`: the text it
    // was opened by, which its handle must still name. `parent`: the held folder it was opened in.
    // Opened there by one name without following a link, a folder is a link, junction or mount
    // point exactly when it bears the reparse mark, and otherwise lies on its parent's volume; only
    // Wine, which shows a POSIX link as the folder it leads to, needs the name its handle gives.
    // Every such question costs Wine a walk up the path, so it is spared for a folder that is the
    // very one its parent's listing showed as a folder: Wine's listings mark a POSIX link to a
    // folder as a reparse point, and a link put in its place since would lead to another folder.
    FsStatus describe(Folder& folder, const Path* opened, const Folder* parent = nullptr) {
        FILE_BASIC_INFO basic;
        if (!::GetFileInformationByHandleEx(folder.handle.get(), FileBasicInfo, &basic, sizeof basic)) return lastStatus();
        if (!(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return statusOf(ERROR_DIRECTORY);
        if (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return statusOf(kNotFollowed);
        // A root, opened by its whole text, is always asked.
        const bool askFinalPath = opened && (!parent || (runsUnderWine() && !isAsListed(folder, basic, *parent, *opened)));
        if (askFinalPath) {
            BY_HANDLE_FILE_INFORMATION info{};
            info.dwFileAttributes = basic.FileAttributes;
            if (openedThroughLink(folder.handle.get(), info, longPath(*opened))) return statusOf(kNotFollowed);
        }
        if (parent) {
            folder.volume = parent->volume;
            return FsStatus::success();
        }
        const auto serial = volumeSerialOf(folder.handle.get());
        if (!serial) return lastStatus();
        folder.volume = *serial;
        return FsStatus::success();
    }

    // Whether `folder` (`basic` its basic information), opened in `parent` by the last name of
    // `opened`, is the folder the parent's listing showed under that name: same index, made at the
    // same time.
    bool isAsListed(const Folder& folder, const FILE_BASIC_INFO& basic, const Folder& parent, const Path& opened) {
        const std::string leafKey = nameKeyOf(std::string_view(opened).substr(opened.rfind('\\') + 1));
        std::optional<ListedFolder> listed;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (auto it = parent.listedSubfolders.find(leafKey); it != parent.listedSubfolders.end()) listed = it->second;
        }
        return listed && listed->creationTime == basic.CreationTime.QuadPart &&
               nt::indexOf(folder.handle.get()) == listed->index;
    }

    void remember(const std::string& k, FolderRef folder) {
        folder->lastUse = ++uses_;
        held_[k] = std::move(folder);
        if (held_.size() <= kMostHeldFolders) return;
        letGoOlderHalf(
            held_, [](const FolderRef& f) { return f->lastUse; }, [this](const std::string& key) { return isRootKey(key); });
    }

    FsStatus openIn(const Place& place, ACCESS_MASK access, ULONG options, UniqueFile& out,
                    ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) {
        FsCounters::add(fsCounters().opens);
        return ntStatus(nt::openAt(place.folder->handle.get(), place.leaf, access, FILE_OPEN, options, out, share));
    }

    // The file at `from`, opened with `access`, gets the name `to`: a further one or its new one.
    FsStatus giveName(const Path& from, const Path& to, ACCESS_MASK access, bool link) {
        FsStatus status;
        auto source = placeOf(from, status);
        if (!source) return status;
        auto target = placeOf(to, status);
        if (!target) return status;
        UniqueFile file;
        if (status = openIn(*source, access, 0, file); !status.ok()) return status;
        return nameTo(file.get(), *source, *target, link);
    }

    // Gives the open `file`, named `from` now, the name `target` in its held folder; never over
    // another name. A folder both names lie in is checked once.
    FsStatus nameTo(HANDLE file, const Place& from, const Place& target, bool link) {
        if (from.folder != target.folder) {
            if (FsStatus status = stillInPlace(from); !status.ok()) return status;
        }
        if (FsStatus status = stillInPlace(target); !status.ok()) return status;
        const FsStatus named = ntStatus(nt::nameAt(file, target.folder->handle.get(), target.leaf, link, /*replace=*/false));
        if (!named.ok() || link) return named;
        return renamedOrRefused(file, from, target);
    }

    // Wine answers a rename onto another name of the same file as done and leaves both names, as a
    // rename between two names of one file does on POSIX; Windows refuses it, and so does every
    // side. Asked under Wine only, after a rename that did more than respell the name.
    FsStatus renamedOrRefused(HANDLE file, const Place& from, const Place& target) {
        if (!runsUnderWine() || (from.folder == target.folder && equalNoCase(from.leaf, target.leaf))) {
            return FsStatus::success();
        }
        UniqueFile left;
        if (!openIn(from, FILE_READ_ATTRIBUTES, 0, left).ok()) return FsStatus::success();
        const auto renamed = fileIdOf(file);
        const auto stayed = fileIdOf(left.get());
        return renamed && stayed && sameId(*renamed, *stayed) ? statusOf(ERROR_ALREADY_EXISTS) : FsStatus::success();
    }

    // DeleteFileW refuses a read-only file; the native deletion would too on Windows, but say it the
    // same way everywhere.
    FsStatus deleteOpened(HANDLE file, const Place& place) {
        FILE_BASIC_INFO basic;
        if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return lastStatus();
        if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) return statusOf(ERROR_ACCESS_DENIED);
        if (FsStatus status = stillInPlace(place); !status.ok()) return status;
        return ntStatus(nt::markForDeletion(file));
    }

    // Under Wine the server makes links and renames by the path it noted when each handle was opened
    // (the folder's path joined with the name), not relative to the open folder, and removes a file
    // marked for deletion by that path only while it still leads to the same file (checked with Wine
    // 8: a link and a rename into a folder swapped for a link after it was opened landed in the folder
    // the link led to; opens and creations did stay in the folder first opened). There, before such an
    // act, the folder's path is opened as Wine will read it and must still lead to the folder held.
    FsStatus stillInPlace(const Place& place) {
        if (!runsUnderWine()) return FsStatus::success();
        FsCounters::add(fsCounters().opens);
        UniqueFile byPath(::CreateFileW(longPath(place.folderText).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!byPath) return statusOf(kNotFollowed);
        const auto id = fileIdOf(byPath.get());
        if (!id) return statusOf(kNotFollowed);
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (!place.folder->id) place.folder->id = fileIdOf(place.folder->handle.get());
        }
        return place.folder->id && sameId(*id, *place.folder->id) ? FsStatus::success() : statusOf(kNotFollowed);
    }

    std::vector<std::string> rootKeys_;
    std::vector<FsStatus> rootStatus_;
    std::recursive_mutex mutex_;  // the held folders; a run may list from more than one thread
    std::map<std::string, FolderRef> held_;
    std::uint64_t uses_ = 0;
};

// A held file, open from the hold until the object goes; every step is made by this handle. Held to
// change it, it is open with delete access and sharing only reading: no other program can write it,
// rename it or remove any name of it meanwhile, and its other names can be taken away only once the
// hold has ended. Held to link it, every other program keeps what it may do.
class WinHeldFile final : public HeldFile {
public:
    WinHeldFile(WinGameFolders& fs, WinGameFolders::Place place, Path path, UniqueFile file, bool isLink)
        : fs_(fs), place_(std::move(place)), path_(std::move(path)), file_(std::move(file)), isLink_(isLink) {}

    const Path& path() const override { return path_; }

    std::optional<FileIdentity> identity(FsStatus* why) override {
        BY_HANDLE_FILE_INFORMATION info;
        if (!file_ || !::GetFileInformationByHandle(file_.get(), &info)) {
            report(why, file_ ? lastStatus() : statusOf(ERROR_FILE_NOT_FOUND));
            return std::nullopt;
        }
        FileIdentity identity = identityOf(info);
        identity.isLink = isLink_;
        return identity;
    }

    FsStatus linkAt(const Path& newPath) override {
        if (!file_) return statusOf(ERROR_FILE_NOT_FOUND);
        FsStatus status;
        const auto target = fs_.placeOf(newPath, status);
        if (!target) return status;
        FsCounters::add(fsCounters().links);
        return fs_.nameTo(file_.get(), place_, *target, /*link=*/true);
    }

    // Wine makes a link through a handle by the path it noted when the handle was opened.
    bool linksTheHeldFile() const override { return !runsUnderWine(); }

    FsStatus moveTo(const std::string& name) override {
        const FsStatus moved = nameIn(name, /*link=*/false);
        if (moved.ok()) {
            path_ = place_.folderText + (place_.folderText.back() == '\\' ? "" : "\\") + name;
            place_.leaf = widen(name);
        }
        return moved;
    }

    // Marked to go, and let go: the name goes with the handle, now.
    FsStatus remove() override {
        if (!file_) return statusOf(ERROR_FILE_NOT_FOUND);
        FsCounters::add(fsCounters().deletes);
        const FsStatus marked = fs_.deleteOpened(file_.get(), place_);
        file_.reset();
        return marked;
    }

    // The name is never taken away from the file while it is held: nothing is ever put aside.
    const Path& keptAside() const override { return nothingAside_; }

private:
    FsStatus nameIn(const std::string& name, bool link) {
        if (!file_) return statusOf(ERROR_FILE_NOT_FOUND);
        FsCounters::add(link ? fsCounters().links : fsCounters().renames);
        WinGameFolders::Place target = place_;
        target.leaf = widen(name);
        return fs_.nameTo(file_.get(), place_, target, link);
    }

    WinGameFolders& fs_;
    WinGameFolders::Place place_;
    Path path_;
    UniqueFile file_;
    bool isLink_;
    Path nothingAside_;
};

std::unique_ptr<HeldFile> WinGameFolders::hold(const Path& path, FsStatus* why, HoldFor purpose) {
    FsStatus status;
    auto place = placeOf(path, status);
    UniqueFile file;
    if (place) {
        status = purpose == HoldFor::Changing
                     ? openIn(*place, DELETE | FILE_READ_ATTRIBUTES, FILE_NON_DIRECTORY_FILE, file, FILE_SHARE_READ)
                     : openIn(*place, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_NON_DIRECTORY_FILE, file);
    }
    if (!status.ok()) {
        report(why, status);
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file.get(), &info)) {
        report(why, lastStatus());
        return nullptr;
    }
    report(why, FsStatus::success());
    const bool isLink = isLinkOpenedByOneName(file.get(), info, path);
    return std::make_unique<WinHeldFile>(*this, std::move(*place), path, std::move(file), isLink);
}

}  // namespace

std::unique_ptr<GameFolders> openWinGameFolders(std::span<const Path> roots) {
    return std::make_unique<WinGameFolders>(roots);
}

}  // namespace tandemir
