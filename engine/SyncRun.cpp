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

SyncResult SyncWorker(const SlotSnapshot& slots, const SyncOptions& options, FileSystem& fs, SyncProgress& progress,
                      SyncMessages& messages, LinkObserver& observer) {
    SyncResult result;
    auto refuse = [&](std::string message) {
        messages.showError(message);
        result.message = std::move(message);
        return result;
    };
    std::vector<Selected> checked;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!slots[slot].checked) continue;
        if (!fs.folderExists(slots[slot].folder)) {
            return refuse(folderMissingMessage(slot + 1));
        }
        checked.push_back({slot + 1, slots[slot].folder});
    }
    std::vector<Path> selected;
    for (const auto& entry : checked) selected.push_back(entry.folder);
    if (selected.size() < 2) {
        return refuse(kTooFewFoldersMessage);
    }
    for (std::size_t i = 0; i < selected.size(); ++i) {
        for (std::size_t j = 0; j < selected.size(); ++j) {
            if (i != j && selected[i] == selected[j]) {
                return refuse(kSameFoldersMessage);
            }
        }
    }
    for (std::size_t i = 1; i < selected.size(); ++i) {
        // Where neither text names its volume this way, the volume test below decides.
        if (!fs.leadingCharactersNameVolume(selected[i]) && !fs.leadingCharactersNameVolume(selected[i - 1])) continue;
        if (leadingCharacters(selected[i], 3) != leadingCharacters(selected[i - 1], 3)) {
            return refuse(kDifferentVolumesMessage);
        }
    }
    // The drive letter says nothing of a volume mounted into a folder; hard links cannot cross
    // volumes, so a run across two would link nothing and still say "Готово!".
    if (!allOnOneVolume(fs, selected)) {
        return refuse(kDifferentVolumesMessage);
    }

    // A file system without hard links (FAT, exFAT) would fail every link of the run.
    for (const auto& entry : checked) {
        if (!fs.holdsHardLinks(entry.folder)) {
            return refuse(noHardLinksMessage(entry.slot));
        }
    }

    // From here on each folder is known by its one canonical path: a text that reaches it through
    // a link, a ".." or another letter case would hide nesting, and a link changed while the run
    // walks would take the walk elsewhere.
    for (std::size_t i = 0; i < checked.size(); ++i) {
        auto resolved = fs.resolveFolder(checked[i].folder);
        if (!resolved) {
            return refuse(folderMissingMessage(checked[i].slot));
        }
        selected[i] = std::move(*resolved);
    }
    // A game folder inside another one's resources is walked as part of them: every run would
    // link the folders into themselves once more, deeper each time.
    for (std::size_t i = 0; i < selected.size(); ++i) {
        for (std::size_t j = 0; j < selected.size(); ++j) {
            if (i != j && liesInside(fs, selected[i], selected[j])) {
                return refuse(nestedFolderMessage(checked[i].slot, checked[j].slot));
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
            return refuse(folderInUseMessage(checked[i].slot));
        }
        return refuse(folderNotLockableMessage(checked[i].slot, why.nativeError));
    }

    const int n = static_cast<int>(selected.size());
    progress.setProgress(7 * n, 0);
    progress.lock();

    StatsObserver stats;
    FanOutObserver counted({&stats, &observer});
    const LinkOptions linkOptions{.deleteZtmp = options.deleteZtmp,
                                  .verifyContent = options.verifyContent,
                                  .stopRequest = options.stopRequest};
    auto step = [&progress] { progress.stepProgress(); };
    ResourceLinker linker(fs, linkOptions, counted);
    auto goOn = [&] { return !linker.stopped() && !linker.stopRequested(); };
    const std::vector<Path> first{selected.front()};
    for (int i = 1; i < n && goOn(); ++i) linker.link(selected[i], first, step);
    const std::vector<Path> others(selected.begin() + 1, selected.end());
    if (goOn()) linker.link(selected.front(), others, step);
    // Nothing changes the folders any more: a completion message left open must not keep another
    // run out.
    locks.clear();
    result.counts = stats.counts();

    // The first link showed that these folders cannot hold links to each other (another device or
    // mount, a file system without hard links): every other link would fail the same way.
    if (const auto& stop = linker.stopped()) {
        auto slotOf = [&](const Path& folder) {
            for (std::size_t i = 0; i < selected.size(); ++i) {
                if (selected[i] == folder) return checked[i].slot;
            }
            return 0;
        };
        refuse(cannotLinkMessage(slotOf(stop->source), slotOf(stop->target), stop->why.nativeError));
        progress.unlock();
        return result;
    }
    // Whoever asked to stop is ending the program, or the run: nothing to say.
    if (linker.stopRequested()) {
        progress.unlock();
        result.outcome = SyncOutcome::Stopped;
        return result;
    }

    messages.showDone(result.counts);
    progress.unlock();
    result.outcome = SyncOutcome::Completed;
    result.message = kDoneMessage;
    return result;
}

std::string failureLine(const RunFailure& failure) {
    return std::string(fsOpName(failure.op)) + " " + shownPath(failure.path) + " (код " +
           std::to_string(failure.nativeError) + ": " + systemErrorText(failure.nativeError) + ")";
}

std::string completionMessage(const RunCounts& counts, std::size_t shown) {
    std::string text = kDoneMessage;
    if (counts.failureCount == 0) return text;
    text += "\n\nНе удалось выполнить операций: " + std::to_string(counts.failureCount) + ".";
    std::size_t listed = 0;
    for (const auto& failure : counts.failures) {
        if (listed++ == shown) break;
        text += "\n" + failureLine(failure);
    }
    if (counts.failureCount > shown) text += "\n…и ещё " + std::to_string(counts.failureCount - shown);
    return text;
}

std::string shownPath(std::string path) {
#ifndef _WIN32
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
#endif
    return path;
}

}  // namespace tandemir
