/*
 * Passes each file-system call on to the base class while keeping records of target folders found
 * to hold their source folder's names but for a few differences. Records are filed by target
 * folder, and a second index from source folder to target folders lets a change on either side
 * drop them. The name-changing calls, here and through a hold, forget the affected folders first
 * and then act. In the other direction, a walk stores what it found with remember, and later fills
 * a FolderNames from the records through assumeTarget or recallSource instead of listing folders
 * again.
 */
#include "engine/link/InStepFileSystem.h"

#include <algorithm>
#include <unordered_set>

#include "engine/link/FolderNames.h"

namespace tandemir {

using linker::FolderNames;

namespace {

// Cuts at the last backslash, so "C:\a\b.dll" gives "C:\a", with no trailing backslash. Folder
// paths used as record keys must have that same form, or forgetting would miss them. A path
// without a backslash comes back whole.
Path folderOf(const Path& file) { return file.substr(0, file.rfind('\\')); }

// Only the name and kind are filled in, since a record keeps no file identity for its names.
DirEntry recalledEntry(const std::string& name, bool isDirectory) {
    DirEntry entry;
    entry.name = name;
    entry.isDirectory = isDirectory;
    return entry;
}

}  // namespace

// Records are dropped in both roles, because each one describes two folders and is stale once
// either changes.
void InStepFileSystem::forget(const Path& folder) {
    byFolder_.erase(folder);
    // Records of other folders that were found against this one as their source.
    if (auto it = targetsBySource_.find(folder); it != targetsBySource_.end()) {
        // The list can name a target twice, or one whose records are already gone; both cases
        // simply find nothing to erase.
        for (const Path& target : it->second) {
            if (auto records = byFolder_.find(target); records != byFolder_.end()) {
                // The target's records against other source folders still hold, so they stay.
                std::erase_if(records->second, [&](const InStepRecord& r) { return r.sourceFolder == folder; });
            }
        }
        targetsBySource_.erase(it);
    }
}

void InStepFileSystem::forgetFolderOf(const Path& path) {
    // Most of a first sync's changes come while nothing is remembered.
    if (!byFolder_.empty()) forget(folderOf(path));
}

FsStatus InStepFileSystem::removeFile(const Path& path) {
    // Forgetting comes before the call and whatever its result: a failed call then costs only
    // another listing, while a stale record could hide a change.
    forgetFolderOf(path);
    return PassThroughGameFolders::removeFile(path);
}

FsStatus InStepFileSystem::createFolder(const Path& path) {
    forgetFolderOf(path);
    return PassThroughGameFolders::createFolder(path);
}

FsStatus InStepFileSystem::createHardLink(const Path& newPath, const Path& existing) {
    forgetFolderOf(newPath);
    return PassThroughGameFolders::createHardLink(newPath, existing);
}

// The two names may lie in different folders, and both lose or gain a name. Where the folder is
// the same, the second forget finds nothing left.
FsStatus InStepFileSystem::renameFile(const Path& from, const Path& to) {
    forgetFolderOf(from);
    forgetFolderOf(to);
    return PassThroughGameFolders::renameFile(from, to);
}

FsStatus InStepFileSystem::exchange(const Path& a, const Path& b) {
    forgetFolderOf(a);
    forgetFolderOf(b);
    return PassThroughGameFolders::exchange(a, b);
}

namespace {

// The side's own hold (on Windows, the file open with delete access and no writer shared), whose
// every step changes names in its folder: each is forgotten like any other change.
class ForgettingHeldFile final : public HeldFile {
public:
    // Takes over the inner hold but only refers to the memory, so the file system must outlive
    // every hold it gives out.
    ForgettingHeldFile(std::unique_ptr<HeldFile> inner, InStepFileSystem& memory)
        : inner_(std::move(inner)), memory_(memory) {}
    const Path& path() const override { return inner_->path(); }
    std::optional<FileIdentity> identity(FsStatus* why) override { return inner_->identity(why); }
    // Only the folder receiving the new name changes; the held file's own name stays where it is.
    FsStatus linkAt(const Path& newPath) override {
        memory_.forgetFolderOf(newPath);
        return inner_->linkAt(newPath);
    }
    bool linksTheHeldFile() const override { return inner_->linksTheHeldFile(); }
    FsStatus moveTo(const std::string& name) override {
        memory_.forgetFolderOf(inner_->path());
        return inner_->moveTo(name);
    }
    FsStatus remove() override {
        memory_.forgetFolderOf(inner_->path());
        return inner_->remove();
    }
    const Path& keptAside() const override { return inner_->keptAside(); }

private:
    std::unique_ptr<HeldFile> inner_;
    InStepFileSystem& memory_;
};

}  // namespace

// Taking hold forgets nothing by itself. The wrapper does so at each later step, and a failed hold
// is passed on as null.
std::unique_ptr<HeldFile> InStepFileSystem::hold(const Path& path, FsStatus* why, HoldFor purpose) {
    auto held = PassThroughGameFolders::hold(path, why, purpose);
    if (!held) return nullptr;
    return std::make_unique<ForgettingHeldFile>(std::move(held), *this);
}

std::unique_ptr<FileWriter> InStepFileSystem::createNewFile(const Path& path, FsStatus* why) {
    forgetFolderOf(path);
    return PassThroughGameFolders::createNewFile(path, why);
}

void InStepFileSystem::remember(const FolderNames& names, const Path& game, const Path& sourceFolder,
                                const std::vector<Path>& targetFolders, bool deleteZtmp) {
    // A source folder the walk would change, or knows only in part, tells nothing lasting.
    if (names.recalled() || !names.plain() || (deleteZtmp && names.holdsZtmp())) return;
    for (std::size_t t = 0; t < targetFolders.size(); ++t) {
        if (targetFolders[t].empty() || !names.comparable(t)) continue;
        // Appended rather than replaced: one target folder may have records against several source
        // folders.
        byFolder_[targetFolders[t]].push_back({game, sourceFolder, names.targetPrint(t), names.sourcePrint(),
                                               names.differences(t), names.targetFolders(t),
                                               names.targetPlainAsSource(t, deleteZtmp)});
        targetsBySource_[sourceFolder].push_back(targetFolders[t]);
    }
}

// Suppose A was walked as source against B and C, leaving records under B's and C's folders. When
// B is the source later, C is matched by the first search if B's print equals A's, and A by the
// second, through B's own record. False means that neither search matched and `names` was left
// untouched.
bool InStepFileSystem::assumeTarget(FolderNames& names, std::size_t t, const Path& targetFolder,
                                    const Path& sourceFolder, const Path& targetGame) const {
    if (byFolder_.empty()) return false;
    // Seen as a target against a source folder that held the very files this one holds.
    if (auto it = byFolder_.find(targetFolder); it != byFolder_.end()) {
        for (const auto& seen : it->second) {
            if (seen.sourcePrint == names.sourcePrint()) {
                names.assume(t, seen, /*namesWereTheSource=*/true);
                return true;
            }
        }
    }
    // This source folder was seen as a target against target `t`'s folder, and holds what it held.
    if (auto it = byFolder_.find(sourceFolder); it != byFolder_.end()) {
        for (const auto& seen : it->second) {
            // The record must be against this very game, since it is read backwards here: its
            // source becomes the target. The first search needs no such test, as equal prints
            // already mean the same files.
            if (seen.game == targetGame && seen.targetPrint == names.sourcePrint()) {
                names.assume(t, seen, /*namesWereTheSource=*/false);
                return true;
            }
        }
    }
    return false;
}

// All or nothing: one usable target without a fitting record gives no result, because differences
// against it would be unknown and its names silently left out.
std::optional<FolderNames> InStepFileSystem::recallSource(const GameFolders& keys, const Path& sourceFolder,
                                                          const std::vector<Path>& targetGames,
                                                          const std::vector<bool>& usable) const {
    if (byFolder_.empty()) return std::nullopt;
    const auto it = byFolder_.find(sourceFolder);
    if (it == byFolder_.end()) return std::nullopt;
    // These point into the stored records, which stay in place because this const method changes
    // none of them.
    std::vector<const InStepRecord*> seenBy(targetGames.size(), nullptr);
    const InStepRecord* first = nullptr;
    for (std::size_t t = 0; t < targetGames.size(); ++t) {
        if (!usable[t]) continue;
        for (const auto& seen : it->second) {
            if (seen.game == targetGames[t] && seen.targetPlain) seenBy[t] = &seen;
        }
        if (!seenBy[t]) return std::nullopt;
        if (!first) first = seenBy[t];
    }
    // With no usable target there is no record to take the folder list from.
    if (!first) return std::nullopt;

    std::vector<DirEntry> entries;
    std::unordered_set<std::string> listed;
    // Any one record will do for the folders: they all describe this same folder, unchanged since.
    for (const std::string& folder : first->targetFolders) {
        if (listed.insert(folder).second) entries.push_back(recalledEntry(folder, true));
    }
    for (const auto* seen : seenBy) {
        if (!seen) continue;
        for (const auto& difference : seen->differences) {
            // A name differing against two targets is entered once. With folder "data", "x.dll"
            // differing against one target and "x.dll" and "y.dll" against another, the entries
            // are data, x.dll and y.dll.
            if (listed.insert(difference.targetName).second) {
                entries.push_back(recalledEntry(difference.targetName, false));
            }
        }
    }
    FolderNames names(keys, targetGames.size());
    names.recall(entries);
    if (!names.plain()) return std::nullopt;
    for (std::size_t t = 0; t < targetGames.size(); ++t) {
        if (seenBy[t]) names.assume(t, *seenBy[t], /*namesWereTheSource=*/false);
    }
    // Must follow the last assume, since details are looked up by source name only once every
    // target is in.
    names.finishTargets();
    return names;
}

void InStepFileSystem::rememberSizes(const FolderNames& names, std::size_t t, std::size_t i,
                                     const Path& targetFolder, const Path& game, std::uint64_t targetSize,
                                     std::uint64_t sourceSize) {
    // A position in the target's difference list, which remember copied in the same order; a name
    // that is no difference has no place to keep sizes.
    const auto at = names.differenceAt(t, i);
    if (!at) return;
    const auto it = byFolder_.find(targetFolder);
    if (it == byFolder_.end()) return;
    const std::string spelling = names.targetSpelling(t, i);
    for (auto& seen : it->second) {
        // The position means something only in a record of the same game and source print, and the
        // spelling check below confirms that it is the same name before its sizes are overwritten.
        if (seen.game != game || seen.sourcePrint != names.sourcePrint() || *at >= seen.differences.size()) continue;
        auto& difference = seen.differences[*at];
        if (difference.targetName != spelling) continue;
        difference.targetSize = targetSize;
        difference.sourceSize = sourceSize;
    }
}

}  // namespace tandemir
