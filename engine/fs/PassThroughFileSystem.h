/*
 * Each override passes its arguments unchanged to the one object given at construction and returns
 * its answer as it came, `why` included. The reference is the only state, so nothing is cached
 * between calls. The inner object knows nothing of the wrapper: a call it makes on itself does not
 * come back through a derived class's override.
 */
#pragma once
// Hands every call of the path side to another. A wrapper (a test double of a person's folders)
// overrides only the calls it changes or watches.
#include "engine/fs/FileSystem.h"
#include "engine/fs/GameFolders.h"

namespace tandemir {

class PassThroughFileSystem : public FileSystem {
public:
    // Only a reference is kept, so `inner` must outlive this object.
    explicit PassThroughFileSystem(FileSystem& inner) : inner_(inner) {}

    bool folderExists(const Path& path) override { return inner_.folderExists(path); }
    bool fileExists(const Path& path) override { return inner_.fileExists(path); }
    std::optional<Path> resolveFolder(const Path& folder) override { return inner_.resolveFolder(folder); }
    std::optional<std::string> fileSystemName(const Path& root) override { return inner_.fileSystemName(root); }
    std::string nameKey(std::string_view name) const override { return inner_.nameKey(name); }
    bool leadingCharactersNameVolume(const Path& folder) const override {
        return inner_.leadingCharactersNameVolume(folder);
    }
    std::vector<Path> fixedDriveRoots() override { return inner_.fixedDriveRoots(); }
    std::unique_ptr<DirListing> listFolder(const Path& folder, FsStatus* why) override {
        return inner_.listFolder(folder, why);
    }
    std::optional<FileIdentity> identifyPath(const Path& path, FsStatus* why) override {
        return inner_.identifyPath(path, why);
    }
    std::optional<std::string> readSmallFile(const Path& path, std::size_t maxBytes, FsStatus* why) override {
        return inner_.readSmallFile(path, maxBytes, why);
    }
    // The result is the inner side's own, so calls made on it do not pass through this wrapper.
    std::unique_ptr<GameFolders> openGameFolders(std::span<const Path> roots) override {
        return inner_.openGameFolders(roots);
    }

protected:
    FileSystem& inner() { return inner_; }

private:
    FileSystem& inner_;
};

}  // namespace tandemir
