#pragma once
// Hands every call to another file system. A wrapper (the dry run's preview, a test double) overrides
// only the calls it changes or watches, and stays correct when the interface grows.
#include "engine/fs/FileSystem.h"

namespace tandemir {

class PassThroughFileSystem : public FileSystem {
public:
    explicit PassThroughFileSystem(FileSystem& inner) : inner_(inner) {}

    bool folderExists(const Path& path) override { return inner_.folderExists(path); }
    bool fileExists(const Path& path) override { return inner_.fileExists(path); }
    std::unique_ptr<DirListing> list(const Path& folder, std::string_view mask, FsStatus* why) override {
        return inner_.list(folder, mask, why);
    }
    std::optional<FileIdentity> identify(const Path& path, FsStatus* why) override {
        return inner_.identify(path, why);
    }
    std::unique_ptr<FileReader> openForReading(const Path& path, FsStatus* why) override {
        return inner_.openForReading(path, why);
    }
    FsStatus removeFile(const Path& path) override { return inner_.removeFile(path); }
    FsStatus clearReadOnly(const Path& path, const FileIdentity& queried) override {
        return inner_.clearReadOnly(path, queried);
    }
    FsStatus restoreReadOnly(const Path& path, const FileIdentity& queried) override {
        return inner_.restoreReadOnly(path, queried);
    }
    FsStatus createFolder(const Path& path) override { return inner_.createFolder(path); }
    FsStatus createHardLink(const Path& newPath, const Path& existing) override {
        return inner_.createHardLink(newPath, existing);
    }
    FsStatus replaceFile(const Path& from, const Path& to) override { return inner_.replaceFile(from, to); }
    FsStatus renameFile(const Path& from, const Path& to) override { return inner_.renameFile(from, to); }
    FsStatus namesRemovable(const Path& path) override { return inner_.namesRemovable(path); }
    CheckedReplacement replaceChecked(const Path& from, const Path& to, const FileIdentity& checked) override {
        return inner_.replaceChecked(from, to, checked);
    }
    std::optional<std::string> fileSystemName(const Path& root) override { return inner_.fileSystemName(root); }
    std::optional<std::uint64_t> volumeOf(const Path& folder) override { return inner_.volumeOf(folder); }
    std::optional<Path> resolveFolder(const Path& folder) override { return inner_.resolveFolder(folder); }
    std::string nameKey(std::string_view name) const override { return inner_.nameKey(name); }
    bool canHoldName(std::string_view name) const override { return inner_.canHoldName(name); }
    bool leadingCharactersNameVolume(const Path& folder) const override {
        return inner_.leadingCharactersNameVolume(folder);
    }
    bool holdsHardLinks(const Path& folder) override { return inner_.holdsHardLinks(folder); }
    std::unique_ptr<FolderLock> lockFolder(const Path& folder, FsStatus* why) override {
        return inner_.lockFolder(folder, why);
    }
    std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why) override {
        return inner_.createNewFile(path, why);
    }
    std::optional<FileTimes> timesOf(const Path& path, FsStatus* why) override { return inner_.timesOf(path, why); }
    std::optional<std::uint64_t> freeSpace(const Path& folder, FsStatus* why) override {
        return inner_.freeSpace(folder, why);
    }

protected:
    FileSystem& inner() { return inner_; }

private:
    FileSystem& inner_;
};

}  // namespace tandemir
