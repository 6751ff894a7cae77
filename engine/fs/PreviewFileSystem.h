#pragma once
// A file system that reads the real one and changes nothing: every write is checked the way the
// real side would check it and then applied to an overlay held in memory, so that the rest of the
// same run reads the state it would have made. A dry run is the ordinary walk against this.
//
// What it cannot foresee are failures the real side would meet for reasons of its own (rights,
// a full disk, the link-count limit, files in use); the rules every side keeps are kept here:
// a folder needs its parent, a new name must be free, and a read-only file can be neither
// deleted nor renamed over.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/fs/GameFolders.h"

namespace tandemir {

class PreviewFileSystem final : public PassThroughGameFolders {
public:
    explicit PreviewFileSystem(GameFolders& real);
    ~PreviewFileSystem() override;

    std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask, FsStatus* why) override;
    std::optional<FileIdentity> identify(const Path& path, FsStatus* why) override;
    // Reads the real files, changing nothing: a name the run would have made reads as the real file
    // it would be a further name of.
    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why) override;
    FsStatus removeFile(const Path& path) override;
    FsStatus setReadOnly(const Path& path, const FileIdentity& queried, bool readOnly) override;
    FsStatus createFolder(const Path& path) override;
    FsStatus createHardLink(const Path& newPath, const Path& existing) override;
    FsStatus renameFile(const Path& from, const Path& to) override;
    FsStatus exchange(const Path& a, const Path& b) override;
    // Asked of the real file a name of the overlay stands for: a game holding it would refuse the run.
    FsStatus namesRemovable(const Path& path) override;
    // Held by name: every step is one of the overlay's.
    std::unique_ptr<HeldFile> hold(const Path& path, FsStatus* why, HoldFor purpose) override;
    // A new file is a name of the overlay; what is written to it is counted, not kept.
    std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why) override;
    // Everything else is the real side's answer: the game folders are real ones, and a dry run
    // while a real run changes them would predict nonsense, so it takes the real lock too.

    // One file as the overlay knows it: what the real side said when it was first touched, and
    // what the run would have done to it since.
    struct FileKey {
        std::uint64_t volume;
        std::uint64_t index;
        auto operator<=>(const FileKey&) const = default;
    };
    struct FileState {
        FileIdentity real;
        std::int64_t linkDelta = 0;
        std::optional<bool> readOnly;  // the mark as the run would have set it
        Path realName;  // a real name of the file, to read its contents by
    };
    // A name the run would have made or taken away. Kept per folder so a listing can add the
    // folder's new names after its real ones.
    struct Name {
        enum class Kind { File, Folder, Removed };
        Kind kind;
        FileKey file{};    // for files
        std::string name;  // as it is spelled; the key folds letter case where the volume does
    };
    using Folder = std::map<std::string, Name>;

private:
    friend class PreviewListing;

    // A path as the overlay keys it: one separator, letter case folded as the real side folds it.
    Path keyOf(const Path& path) const;
    const Name* overlayName(const Path& path) const;
    void setName(const Path& path, Name name);
    FileState& touch(const FileIdentity& seen);
    // As touch, remembering `path` as a name to read the file by when it is a real one.
    FileState& touchAt(const FileIdentity& seen, const Path& path);
    FileIdentity adjusted(FileIdentity identity) const;
    // A name moved over another, as a rename that replaces would.
    FsStatus move(const Path& from, const Path& to);
    FileIdentity identityOf(const Name& name) const;

    GameFolders& real_;
    std::map<Path, Folder> folders_;  // keyed by the folder's path with backslashes only
    std::map<FileKey, FileState> files_;
    std::uint64_t nextFolderIndex_ = 1;
    std::uint64_t nextFileIndex_ = 1;
};

}  // namespace tandemir
