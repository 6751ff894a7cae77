#include "SyncRun.h"

#include "base/Utf8.h"

namespace tandemir {

const char* const kTooFewFoldersMessage = "Должно быть выбрано не менее 2-х папок!";
const char* const kSameFoldersMessage = "У Вас определены 2 одинаковые папки!";
const char* const kDifferentVolumesMessage = "Все папки должны находится на одном и том же разделе!";
const char* const kDoneMessage = "Готово!";

std::string folderMissingMessage(int slotNumber) {
    return "Папка №" + std::to_string(slotNumber) + " не существует";
}

std::string nestedFolderMessage(int innerSlot, int outerSlot) {
    return "Папка №" + std::to_string(innerSlot) + " находится внутри папки №" + std::to_string(outerSlot) + "!";
}

std::string folderInUseMessage(int slotNumber) {
    return "Папка №" + std::to_string(slotNumber) + " сейчас синхронизируется другим запуском Тандемира!";
}

std::string folderNotLockableMessage(int slotNumber, int nativeError) {
    return "Папка №" + std::to_string(slotNumber) + " недоступна: " + systemErrorText(nativeError);
}

std::string noHardLinksMessage(int slotNumber) {
    return "Папка №" + std::to_string(slotNumber) + " лежит на разделе без жёстких ссылок (нужна NTFS)!";
}

std::string cannotLinkMessage(int firstSlot, int secondSlot, int nativeError) {
    if (firstSlot > secondSlot) std::swap(firstSlot, secondSlot);
    return "Между папками №" + std::to_string(firstSlot) + " и №" + std::to_string(secondSlot) +
           " нельзя создать жёсткую ссылку: " + systemErrorText(nativeError) + ". Синхронизация остановлена.";
}

namespace {

bool allOnOneVolume(FileSystem& fs, const std::vector<Path>& folders) {
    auto first = fs.volumeOf(folders.front());
    if (!first) return false;
    for (std::size_t i = 1; i < folders.size(); ++i) {
        auto volume = fs.volumeOf(folders[i]);
        if (!volume || *volume != *first) return false;
    }
    return true;
}

std::vector<std::string_view> componentsOf(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Whole names, not text: "C:\g\cs1" is not inside "C:\g\cs". A folder is not inside itself.
bool liesInside(FileSystem& fs, const Path& inner, const Path& outer) {
    const auto in = componentsOf(inner);
    const auto out = componentsOf(outer);
    if (in.size() <= out.size()) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!fs.sameName(in[i], out[i])) return false;
    }
    return true;
}

struct Selected {
    int slot;  // 1..9
    Path folder;
};

}  // namespace

SyncOutcome SyncWorker(const SlotSnapshot& slots, const SyncOptions& options, FileSystem& fs,
                       SyncEffects& effects, LinkObserver& observer) {
    std::vector<Selected> checked;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!slots[slot].checked) continue;
        if (!fs.folderExists(slots[slot].folder)) {
            effects.showError(folderMissingMessage(slot + 1));
            return SyncOutcome::Refused;
        }
        checked.push_back({slot + 1, slots[slot].folder});
    }
    std::vector<Path> selected;
    for (const auto& entry : checked) selected.push_back(entry.folder);
    if (selected.size() < 2) {
        effects.showError(kTooFewFoldersMessage);
        return SyncOutcome::Refused;
    }
    for (std::size_t i = 0; i < selected.size(); ++i) {
        for (std::size_t j = 0; j < selected.size(); ++j) {
            if (i != j && selected[i] == selected[j]) {
                effects.showError(kSameFoldersMessage);
                return SyncOutcome::Refused;
            }
        }
    }
    for (std::size_t i = 1; i < selected.size(); ++i) {
        // A POSIX path names no drive in its first characters: there the volume test below decides.
        if (selected[i].starts_with("/") && selected[i - 1].starts_with("/")) continue;
        if (leadingCharacters(selected[i], 3) != leadingCharacters(selected[i - 1], 3)) {
            effects.showError(kDifferentVolumesMessage);
            return SyncOutcome::Refused;
        }
    }
    // The drive letter says nothing of a volume mounted into a folder; hard links cannot cross
    // volumes, so a run across two would link nothing and still say "Готово!".
    if (!allOnOneVolume(fs, selected)) {
        effects.showError(kDifferentVolumesMessage);
        return SyncOutcome::Refused;
    }

    // A file system without hard links (FAT, exFAT) would fail every link of the run.
    for (const auto& entry : checked) {
        if (!fs.holdsHardLinks(entry.folder)) {
            effects.showError(noHardLinksMessage(entry.slot));
            return SyncOutcome::Refused;
        }
    }

    // From here on each folder is known by its one canonical path: a text that reaches it through
    // a link, a ".." or another letter case would hide nesting, and a link changed while the run
    // walks would take the walk elsewhere.
    for (std::size_t i = 0; i < checked.size(); ++i) {
        auto resolved = fs.resolveFolder(checked[i].folder);
        if (!resolved) {
            effects.showError(folderMissingMessage(checked[i].slot));
            return SyncOutcome::Refused;
        }
        selected[i] = std::move(*resolved);
    }
    // A game folder inside another one's resources is walked as part of them: every run would
    // link the folders into themselves once more, deeper each time.
    for (std::size_t i = 0; i < selected.size(); ++i) {
        for (std::size_t j = 0; j < selected.size(); ++j) {
            if (i != j && liesInside(fs, selected[i], selected[j])) {
                effects.showError(nestedFolderMessage(checked[i].slot, checked[j].slot));
                return SyncOutcome::Refused;
            }
        }
    }
    std::vector<std::unique_ptr<FolderLock>> locks;
    std::vector<std::size_t> lockedEntries;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        FsStatus why;
        if (auto lock = fs.lockFolder(selected[i], &why)) {
            locks.push_back(std::move(lock));
            lockedEntries.push_back(i);
            continue;
        }
        if (why.kind == FsStatus::Kind::InUse) {
            // Two texts of one folder (resolved alike, or two paths of a bind mount) meet this
            // run's own lock: the folder is held already.
            const auto identity = fs.identify(selected[i]);
            bool ours = false;
            for (std::size_t k : lockedEntries) {
                const auto other = fs.identify(selected[k]);
                ours = ours || (identity && other && identity->sameFileAs(*other));
            }
            if (ours) continue;
            effects.showError(folderInUseMessage(checked[i].slot));
        } else {
            effects.showError(folderNotLockableMessage(checked[i].slot, why.nativeError));
        }
        return SyncOutcome::Refused;
    }

    const int n = static_cast<int>(selected.size());
    effects.setProgress(7 * n, 0);
    effects.lock();

    const LinkOptions linkOptions{options.deleteZtmp, options.verifyContent};
    auto step = [&effects] { effects.stepProgress(); };
    ResourceLinker linker(fs, linkOptions, observer);
    const std::vector<Path> first{selected.front()};
    for (int i = 1; i < n && !linker.stopped(); ++i) linker.link(selected[i], first, step);
    const std::vector<Path> others(selected.begin() + 1, selected.end());
    if (!linker.stopped()) linker.link(selected.front(), others, step);
    // Nothing changes the folders any more: a completion message left open must not keep another
    // run out.
    locks.clear();

    // The first link showed that these folders cannot hold links to each other (another device or
    // mount, a file system without hard links): every other link would fail the same way.
    if (const auto& stop = linker.stopped()) {
        auto slotOf = [&](const Path& folder) {
            for (std::size_t i = 0; i < selected.size(); ++i) {
                if (selected[i] == folder) return checked[i].slot;
            }
            return 0;
        };
        effects.showError(cannotLinkMessage(slotOf(stop->source), slotOf(stop->target), stop->why.nativeError));
        effects.unlock();
        return SyncOutcome::Refused;
    }

    effects.showDone(kDoneMessage);
    effects.unlock();
    return SyncOutcome::Completed;
}

}  // namespace tandemir
