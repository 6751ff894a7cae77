#include "engine/link/MarkedFolders.h"

#include <utility>

#include "base/Utf8.h"
#include "engine/fs/VolumeRules.h"
#include "engine/link/FolderChecks.h"

namespace tandemir {

namespace {

using Refusal = std::optional<FolderRefusal>;
using Kind = FolderRefusal::Kind;

Refusal checkTexts(FileSystem& fs, std::vector<MarkedFolder>& folders, const StartChecks& checks) {
    for (const auto& folder : folders) {
        if (!fs.folderExists(folder.typed)) return FolderRefusal{Kind::Missing, folder.slot};
    }
    if (checks.atLeastTwo && folders.size() < 2) return FolderRefusal{Kind::TooFew};
    if (checks.textsDiffer) {
        for (std::size_t i = 0; i < folders.size(); ++i) {
            for (std::size_t j = i + 1; j < folders.size(); ++j) {
                if (folders[i].typed == folders[j].typed) return FolderRefusal{Kind::SameTexts, folders[i].slot, folders[j].slot};
            }
        }
    }
    if (checks.sameLeadingCharacters) {
        for (std::size_t i = 1; i < folders.size(); ++i) {
            const Path& text = folders[i].typed;
            const Path& before = folders[i - 1].typed;
            // Where neither text names its volume this way, the volume asked below decides.
            if (!fs.leadingCharactersNameVolume(text) && !fs.leadingCharactersNameVolume(before)) continue;
            if (leadingCharacters(text, 3) != leadingCharacters(before, 3)) return FolderRefusal{Kind::DifferentVolumes};
        }
    }
    // From here on each folder is known by its one canonical path: a text that reaches it through a
    // link, a ".." or another letter case would hide nesting.
    for (auto& folder : folders) {
        auto resolved = fs.resolveFolder(folder.typed);
        if (!resolved) return FolderRefusal{Kind::Missing, folder.slot};
        folder.resolved = std::move(*resolved);
    }
    return std::nullopt;
}

// A game folder inside another one's resources is walked as part of them (a run would link the
// folders into themselves once more, deeper each time; a report would count files twice).
Refusal checkNesting(FileSystem& fs, const std::vector<MarkedFolder>& folders, const StartChecks& checks) {
    for (const auto& inner : folders) {
        for (const auto& outer : folders) {
            if (&inner == &outer) continue;
            if (checks.oneFolderOnce && fs.sameName(inner.resolved, outer.resolved) && inner.slot < outer.slot) {
                return FolderRefusal{Kind::SameFolder, inner.slot, outer.slot};
            }
            if (liesInside(fs, inner.resolved, outer.resolved)) return FolderRefusal{Kind::Nested, inner.slot, outer.slot};
        }
    }
    return std::nullopt;
}

Refusal checkOpened(FileSystem& fs, OpenedFolders& opened, const StartChecks& checks) {
    GameFolders& games = *opened.games;
    const auto& folders = opened.folders;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!games.rootStatus(i).ok()) return FolderRefusal{Kind::Missing, folders[i].slot};
    }
    // The drive letter says nothing of a volume mounted into a folder; hard links cannot cross
    // volumes, so a run across two would link nothing and still say it was done.
    if (checks.sameLeadingCharacters && !folders.empty()) {
        const auto first = games.identify(games.roots().front());
        for (std::size_t i = 1; i < folders.size(); ++i) {
            const auto other = games.identify(games.roots()[i]);
            if (!first || !other || other->volume != first->volume) return FolderRefusal{Kind::DifferentVolumes};
        }
    }
    // A file system without hard links (FAT, exFAT) would fail every link of the run.
    if (checks.hardLinks) {
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (!runAccepts(gameVolumeOf(games.fileSystemName(i)))) return FolderRefusal{Kind::NoHardLinks, folders[i].slot};
        }
    }
    if (Refusal nested = checkNesting(fs, folders, checks)) return nested;
    if (checks.lock) {
        if (const auto refused = lockEach(games, opened.locks)) {
            const int slot = folders[refused->root].slot;
            if (refused->kind == RootRefusal::Kind::InUse) return FolderRefusal{Kind::InUse, slot};
            return FolderRefusal{Kind::NotLockable, slot, 0, refused->nativeError};
        }
    }
    if (checks.runningPrograms) {
        if (const auto running = rootOfRunningProgram(fs, games, *checks.runningPrograms)) {
            return FolderRefusal{Kind::GameRunning, folders[*running].slot};
        }
    }
    if (checks.folderRights) {
        if (const auto root = rootWithoutRights(games, *checks.folderRights)) return FolderRefusal{Kind::NoRights, folders[*root].slot};
    }
    return std::nullopt;
}

}  // namespace

std::vector<Path> OpenedFolders::roots() const {
    std::vector<Path> paths;
    for (const auto& folder : folders) paths.push_back(folder.resolved);
    return paths;
}

int OpenedFolders::slotOf(const Path& root) const {
    for (const auto& folder : folders) {
        if (folder.resolved == root) return folder.slot;
    }
    return 0;
}

std::variant<OpenedFolders, FolderRefusal> openMarkedFolders(FileSystem& fs, std::vector<MarkedFolder> folders,
                                                             const StartChecks& checks) {
    if (Refusal refused = checkTexts(fs, folders, checks)) return *refused;
    OpenedFolders opened;
    opened.folders = std::move(folders);
    // Each folder opened once, now, without following a link anywhere on its path: every check that
    // follows, the lock and every act are made through what was opened, so a folder swapped for
    // another or for a link meanwhile can lead the work nowhere else.
    opened.games = fs.openGameFolders(opened.roots());
    if (Refusal refused = checkOpened(fs, opened, checks)) return *refused;
    return opened;
}

std::string refusalMessage(const FolderRefusal& refusal) {
    switch (refusal.kind) {
        case Kind::Missing: return folderMissingMessage(refusal.slot);
        case Kind::TooFew: return kTooFewFoldersMessage;
        case Kind::SameTexts:
        case Kind::SameFolder: return kSameFoldersMessage;
        case Kind::DifferentVolumes: return kDifferentVolumesMessage;
        case Kind::Nested: return nestedFolderMessage(refusal.slot, refusal.otherSlot);
        case Kind::NoHardLinks: return noHardLinksMessage(refusal.slot);
        case Kind::InUse: return folderInUseMessage(refusal.slot);
        case Kind::NotLockable: return folderNotLockableMessage(refusal.slot, refusal.nativeError);
        case Kind::GameRunning: return gameRunningMessage(refusal.slot);
        case Kind::NoRights: return noRightsMessage(refusal.slot);
    }
    return {};
}

std::vector<MarkedFolder> numbered(const std::vector<Path>& folders) {
    std::vector<MarkedFolder> marked;
    for (std::size_t i = 0; i < folders.size(); ++i) marked.push_back({.slot = static_cast<int>(i) + 1, .typed = folders[i]});
    return marked;
}

}  // namespace tandemir
