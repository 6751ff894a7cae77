#pragma once
// The folders a run found in step, kept behind the file-system seam: every call that can change a
// folder's names forgets what was remembered of that folder, whoever makes the call, so what is
// remembered is always what the run has left as it was.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/fs/GameFolders.h"
#include "engine/link/InStepRecord.h"

namespace tandemir {

namespace linker {
class FolderNames;
}

class InStepFileSystem final : public PassThroughGameFolders {
public:
    using PassThroughGameFolders::PassThroughGameFolders;

    FsStatus removeFile(const Path& path) override;
    FsStatus createFolder(const Path& path) override;
    FsStatus createHardLink(const Path& newPath, const Path& existing) override;
    FsStatus renameFile(const Path& from, const Path& to) override;
    FsStatus exchange(const Path& a, const Path& b) override;
    std::unique_ptr<HeldFile> hold(const Path& path, FsStatus* why, HoldFor purpose) override;
    std::unique_ptr<FileWriter> createNewFile(const Path& path, FsStatus* why) override;

    // What a source folder's listing showed of its targets' folders of the same place
    // (`targetFolders[t]`, empty where target `t` takes no part), remembered where a target folder
    // held the source's names but for a few differences.
    void remember(const linker::FolderNames& names, const Path& game, const Path& sourceFolder,
                  const std::vector<Path>& targetFolders, bool deleteZtmp);

    // Target `t`'s folder taken as it was found, without reading it: seen against a source folder
    // that held the very files this one holds, or seen as this source folder's own target.
    bool assumeTarget(linker::FolderNames& names, std::size_t t, const Path& targetFolder, const Path& sourceFolder,
                      const Path& targetGame) const;

    // A source folder seen as a target against the folder of the same place in every target game,
    // and not changed since, holds what those hold but for the remembered differences: its names
    // then are its folders and those differences, and neither it nor the targets need be read.
    std::optional<linker::FolderNames> recallSource(const GameFolders& keys, const Path& sourceFolder,
                                                    const std::vector<Path>& targetGames,
                                                    const std::vector<bool>& usable) const;

    // Two files of one name found of different sizes, where the listings could not tell sizes: the
    // record of the target folder takes them, so that the name is not asked again when the folder
    // comes back in step (leaving a file alone needs no fresh query; acting does).
    void rememberSizes(const linker::FolderNames& names, std::size_t t, std::size_t i, const Path& targetFolder,
                       const Path& game, std::uint64_t targetSize, std::uint64_t sourceSize);

    // Every record of the folder holding `path`, where a call is about to change its names.
    void forgetFolderOf(const Path& path);

private:
    // Every record of this folder, as the target and as the source folder of a record.
    void forget(const Path& folder);

    std::unordered_map<Path, std::vector<InStepRecord>> byFolder_;       // by target folder
    std::unordered_map<Path, std::vector<Path>> targetsBySource_;        // source folder: its records' keys
};

}  // namespace tandemir
