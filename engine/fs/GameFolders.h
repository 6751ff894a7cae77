#pragma once
// The game folders of one run (or one game's work), opened once: the only way to look at or change
// anything in them. Each root was opened without following a link anywhere on its path, each folder
// below is opened once relative to its parent without following a link, and every call is made
// relative to what was opened. A path outside every root is refused, never reached by its text.
//
// The calls are primitives; what is built of them (the checked replacement, the clean-up of
// leftovers, the read-only retry) lives once, in engine/link, over any side: the platforms', the
// in-step memory's, the preview's and the tests'.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fs/FileSystem.h"

namespace tandemir {

// One file held by this process from the moment it was opened by its name until the object goes:
// every later step asks and acts on that very file, whatever is saved under its name meanwhile.
// Windows holds it open (to change it: with delete access and without sharing writes or deletion, so
// no other program can write it, rename it or remove it in between). POSIX holds it open as well,
// which keeps its identity from being given to another file while held, but cannot keep its name
// from being taken: every step that gives up or moves a name therefore takes the name first (a
// rename, never over another name, to a name only this process uses), looks at what it took, and
// gives back, never over another name, whatever is not the held file. A side that cannot hold files
// acts by the name it has now in the same way.
class HeldFile {
public:
    virtual ~HeldFile() = default;
    // The name it has now (it changes with moveTo).
    virtual const Path& path() const = 0;
    // The file as it is now, through the hold.
    virtual std::optional<FileIdentity> identity(FsStatus* why = nullptr) = 0;
    // A further name at `newPath` (anywhere below the roots), never over another name. Made from the
    // held file itself where linksTheHeldFile(); elsewhere the side may make it of whatever the held
    // file's name holds at that instant, and the caller must look at what the new name holds.
    virtual FsStatus linkAt(const Path& newPath) = 0;
    virtual bool linksTheHeldFile() const = 0;
    // A further name beside it, in the same folder.
    FsStatus linkAs(const std::string& name);
    // Its name becomes `name`, in the same folder; never over another name, and never another file's:
    // NotFound where its name no longer holds it (nothing moved).
    virtual FsStatus moveTo(const std::string& name) = 0;
    // The name it has now goes (the file with it, where it was its last), only while that name still
    // holds the held file: NotFound where it no longer does, and then nothing is removed (nor where it
    // cannot be told, which is that failure and may be tried again). A file found
    // under the name instead that cannot go back to it (the name was taken again meanwhile), or the
    // held file itself where it could neither go nor go back, stays under the name keptAside() gives,
    // with a failure.
    virtual FsStatus remove() = 0;
    virtual const Path& keptAside() const = 0;
};

// The steps of a hold that cannot keep its name from being taken (POSIX, and a side that holds by
// the name alone), written once over the primitives of GameFolders: every step that gives up or moves
// the name takes it first, looks, and gives back what is not the held file. A side adds how it asks
// the held file itself (identity) and how it makes a further name of it (linkAt).
class TakingHeldFile : public HeldFile {
public:
    const Path& path() const override { return path_; }
    FsStatus moveTo(const std::string& name) override;
    FsStatus remove() override;
    const Path& keptAside() const override { return keptAside_; }

protected:
    // `first`: the file as the hold first saw it; its volume and index are the held file's.
    TakingHeldFile(GameFolders& fs, Path path, const FileIdentity& first) : fs_(fs), path_(std::move(path)), first_(first) {}
    GameFolders& folders() { return fs_; }
    const FileIdentity& first() const { return first_; }

private:
    // Ok where `name` holds the held file; NotFound where it holds another; else why it cannot tell.
    FsStatus lookAt(const Path& name);
    FsStatus giveBack(const Path& from, const FsStatus& look);

    GameFolders& fs_;
    Path path_;
    FileIdentity first_;
    Path keptAside_;
};

// What a hold is for. To change: the file's names will be moved or removed (Windows opens it with
// delete access, which fails while a game holds the file without sharing deletion). To link: only
// further names will be made, and other programs keep every access they had.
enum class HoldFor { Changing, Linking };

// Free space of the volume a root lies on, for this user.
struct VolumeSpace {
    std::uint64_t freeBytes = 0;
    // The allocation unit: a file takes whole units on disk (0 where the side cannot tell).
    std::uint32_t unitBytes = 0;
};

class GameFolders {
public:
    explicit GameFolders(std::vector<Path> roots) : roots_(std::move(roots)) {}
    virtual ~GameFolders() = default;
    GameFolders(const GameFolders&) = delete;
    GameFolders& operator=(const GameFolders&) = delete;

    // The roots as they were given, in that order.
    const std::vector<Path>& roots() const { return roots_; }
    // Root `i` as it was opened: ok, or why it could not be (missing, a link on the way, no folder).
    virtual FsStatus rootStatus(std::size_t root) const = 0;

    // ---- The roots themselves, asked through what was opened
    // Name of the file system root `i` lies on, such as "NTFS".
    virtual std::optional<std::string> fileSystemName(std::size_t root) = 0;
    // Keeps other runs, in this process or any other, from locking the same folder until the
    // returned object is destroyed; advisory, and nothing is written into the folder. Fails at once,
    // with kind InUse, when another run holds it.
    virtual std::unique_ptr<FolderLock> lock(std::size_t root, FsStatus* why = nullptr) = 0;
    virtual std::optional<VolumeSpace> freeSpace(std::size_t root, FsStatus* why = nullptr) = 0;
    // Ok, or AccessDenied where this process may not add names to the folder.
    virtual FsStatus mayAddNames(const Path& folder) = 0;

    // ---- Names
    // Two names in one folder name the same entry exactly when their keys are equal.
    virtual std::string nameKey(std::string_view name) const = 0;
    bool sameName(std::string_view a, std::string_view b) const { return nameKey(a) == nameKey(b); }
    // Whether this side can act on a name its listings show (Windows cannot open "con.wav").
    virtual bool canHoldName(std::string_view name) const = 0;

    // ---- Files and folders at or below a root
    // Opens a listing of `folder` filtered by `mask` ("*.*" matches every name, "*.ext" names ending
    // in ".ext" regardless of letter case). Null when the folder cannot be listed, or when the mask
    // matches neither "." nor any entry (so "*.*" opens on an empty folder, "*.wad" does not).
    virtual std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask, FsStatus* why = nullptr) = 0;
    // The name itself, asked just now: a link is reported as a link, never followed.
    virtual std::optional<FileIdentity> identify(const Path& path, FsStatus* why = nullptr) = 0;
    bool folderExists(const Path& path) {
        const auto found = identify(path);
        return found && found->isDirectory && !found->isLink;
    }
    bool fileExists(const Path& path) {
        const auto found = identify(path);
        return found && !found->isDirectory;
    }
    // Opens a plain file to read its contents from the start, sharing every access, so a game
    // holding the file open keeps it; a link fails to open.
    virtual std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why = nullptr) = 0;
    // Deleting a read-only file fails on every side, as it does on Windows.
    virtual FsStatus removeFile(const Path& path) = 0;
    // Sets or clears only the read-only mark, passing the other queried attributes back unchanged.
    virtual FsStatus setReadOnly(const Path& path, const FileIdentity& queried, bool readOnly) = 0;
    // Exactly one level; fails if the parent is missing or the name exists.
    virtual FsStatus createFolder(const Path& path) = 0;
    // `newPath` becomes a further name of `existing`; fails if `newPath` exists.
    virtual FsStatus createHardLink(const Path& newPath, const Path& existing) = 0;
    // Renames in one step; fails with AlreadyExists, changing nothing, where `to` exists.
    virtual FsStatus renameFile(const Path& from, const Path& to) = 0;
    // The two names change places in one step; NotSupported where this volume cannot, changing
    // nothing.
    virtual FsStatus exchange(const Path& a, const Path& b) = 0;
    // Whether every name of the file at `path` could be renamed and removed now. Windows refuses
    // both for any name of a file another program holds open without delete sharing (a running
    // game, a virus scanner): a name made for such a file could not be taken away again. Success
    // where this side cannot tell or has no such holds.
    virtual FsStatus namesRemovable(const Path& path) {
        (void)path;
        return FsStatus::success();
    }
    // The file at `path`, held (see HeldFile); a link at `path` is held as itself and says so. A side
    // that cannot hold files gives one that acts by its current name (holdByName).
    virtual std::unique_ptr<HeldFile> hold(const Path& path, FsStatus* why = nullptr,
                                           HoldFor purpose = HoldFor::Changing) = 0;
    // A new empty file at `path`, open for writing; fails with AlreadyExists, opening nothing, where
    // the name is taken.
    virtual std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why = nullptr) = 0;

    // The root `path` lies at or below, if any: its index.
    std::optional<std::size_t> rootOf(const Path& path) const;

private:
    std::vector<Path> roots_;
};

// Hands every call to other game folders. A wrapper (the in-step memory, the preview, a test double)
// overrides only the calls it changes or watches; a call the interface gains later fails to compile
// here until it is forwarded, so no wrapper can drop one.
// A file "held" by its name alone, every step made through `through`'s own calls: for sides that
// cannot hold files open, and for wrappers that must see every step. Its identity is the one the
// hold first saw; the side must not give a file's index to another (the memory side never does).
std::unique_ptr<HeldFile> holdByName(GameFolders& through, const Path& path, FsStatus* why);


class PassThroughGameFolders : public GameFolders {
public:
    explicit PassThroughGameFolders(GameFolders& inner) : GameFolders(inner.roots()), inner_(inner) {}
    // Owns what it wraps.
    explicit PassThroughGameFolders(std::unique_ptr<GameFolders> inner)
        : GameFolders(inner->roots()), owned_(std::move(inner)), inner_(*owned_) {}

    FsStatus rootStatus(std::size_t root) const override { return inner_.rootStatus(root); }
    std::optional<std::string> fileSystemName(std::size_t root) override { return inner_.fileSystemName(root); }
    std::unique_ptr<FolderLock> lock(std::size_t root, FsStatus* why) override { return inner_.lock(root, why); }
    std::optional<VolumeSpace> freeSpace(std::size_t root, FsStatus* why) override {
        return inner_.freeSpace(root, why);
    }
    FsStatus mayAddNames(const Path& folder) override { return inner_.mayAddNames(folder); }
    std::string nameKey(std::string_view name) const override { return inner_.nameKey(name); }
    bool canHoldName(std::string_view name) const override { return inner_.canHoldName(name); }
    std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask, FsStatus* why) override {
        return inner_.list(folder, mask, why);
    }
    std::optional<FileIdentity> identify(const Path& path, FsStatus* why) override { return inner_.identify(path, why); }
    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why) override {
        return inner_.openForReading(path, why);
    }
    FsStatus removeFile(const Path& path) override { return inner_.removeFile(path); }
    FsStatus setReadOnly(const Path& path, const FileIdentity& queried, bool readOnly) override {
        return inner_.setReadOnly(path, queried, readOnly);
    }
    FsStatus createFolder(const Path& path) override { return inner_.createFolder(path); }
    FsStatus createHardLink(const Path& newPath, const Path& existing) override {
        return inner_.createHardLink(newPath, existing);
    }
    FsStatus renameFile(const Path& from, const Path& to) override { return inner_.renameFile(from, to); }
    FsStatus exchange(const Path& a, const Path& b) override { return inner_.exchange(a, b); }
    FsStatus namesRemovable(const Path& path) override { return inner_.namesRemovable(path); }
    std::unique_ptr<HeldFile> hold(const Path& path, FsStatus* why, HoldFor purpose) override {
        return inner_.hold(path, why, purpose);
    }
    std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why) override {
        return inner_.createNewFile(path, why);
    }

protected:
    GameFolders& inner() { return inner_; }

private:
    std::unique_ptr<GameFolders> owned_;
    GameFolders& inner_;
};

}  // namespace tandemir
