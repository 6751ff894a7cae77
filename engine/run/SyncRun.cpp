#include "engine/run/SyncRun.h"

#include <exception>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <utility>

#include "engine/link/ResourceCategories.h"
#include "base/Utf8.h"

namespace tandemir {

const char* const kTooFewFoldersMessage = "Должно быть выбрано не менее 2-х папок!";
const char* const kSameFoldersMessage = "У Вас определены 2 одинаковые папки!";
const char* const kDifferentVolumesMessage = "Все папки должны находится на одном и том же разделе!";

std::string folderMissingMessage(int slotNumber) {
    return "Папка №" + std::to_string(slotNumber) + " не существует";
}

std::string nestedFolderMessage(int innerSlot, int outerSlot) {
    return "Папка №" + std::to_string(innerSlot) + " находится внутри папки №" + std::to_string(outerSlot) + "!";
}

std::string folderInUseMessage(int slotNumber) {
    return "Папка №" + std::to_string(slotNumber) + " сейчас занята другим запуском Тандемира!";
}

std::string folderNotLockableMessage(int slotNumber, int nativeError) {
    return "Папка №" + std::to_string(slotNumber) + " недоступна: " + systemErrorText(nativeError);
}

std::string noHardLinksMessage(int slotNumber) {
    return "Папка №" + std::to_string(slotNumber) + " лежит на разделе без жёстких ссылок (нужна NTFS)!";
}

std::string gameRunningMessage(int slotNumber) {
    return "Из папки №" + std::to_string(slotNumber) + " запущена игра или сервер. Закройте их и повторите синхронизацию!";
}

std::string noRightsMessage(int slotNumber) {
    return "Нет прав на изменение папки №" + std::to_string(slotNumber) + ".";
}

std::string cannotLinkMessage(int firstSlot, int secondSlot, int nativeError) {
    if (firstSlot > secondSlot) std::swap(firstSlot, secondSlot);
    return "Между папками №" + std::to_string(firstSlot) + " и №" + std::to_string(secondSlot) +
           " нельзя создать жёсткую ссылку: " + systemErrorText(nativeError) + ". Синхронизация остановлена.";
}

namespace {

// One checked slot, from its folder text to the lock the run holds on it.
struct MarkedFolder {
    int slot;       // 1..9
    Path typed;     // the folder text as the front end handed it over
    Path resolved{};  // its one canonical path, once resolveEach has run; the run uses only this
    std::unique_ptr<FolderLock> lock{};  // none for a second text of a folder this run holds already
};
using MarkedFolders = std::vector<MarkedFolder>;
using Refusal = std::optional<std::string>;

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

// The checks, in the order the run makes them; each refuses with its message or lets the run go on.
// The first five read the folder texts, the rest the resolved folders.

Refusal allExist(FileSystem& fs, MarkedFolders& folders) {
    for (const auto& folder : folders) {
        if (!fs.folderExists(folder.typed)) return folderMissingMessage(folder.slot);
    }
    return std::nullopt;
}

Refusal atLeastTwo(FileSystem&, MarkedFolders& folders) {
    if (folders.size() < 2) return kTooFewFoldersMessage;
    return std::nullopt;
}

Refusal noTwoTextsAlike(FileSystem&, MarkedFolders& folders) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        for (std::size_t j = 0; j < folders.size(); ++j) {
            if (i != j && folders[i].typed == folders[j].typed) return kSameFoldersMessage;
        }
    }
    return std::nullopt;
}

Refusal sameLeadingCharacters(FileSystem& fs, MarkedFolders& folders) {
    for (std::size_t i = 1; i < folders.size(); ++i) {
        const Path& text = folders[i].typed;
        const Path& before = folders[i - 1].typed;
        // Where neither text names its volume this way, the volume test below decides.
        if (!fs.leadingCharactersNameVolume(text) && !fs.leadingCharactersNameVolume(before)) continue;
        if (leadingCharacters(text, 3) != leadingCharacters(before, 3)) return kDifferentVolumesMessage;
    }
    return std::nullopt;
}

// The drive letter says nothing of a volume mounted into a folder; hard links cannot cross
// volumes, so a run across two would link nothing and still say "Готово!".
Refusal oneVolume(FileSystem& fs, MarkedFolders& folders) {
    const auto first = fs.volumeOf(folders.front().typed);
    if (!first) return kDifferentVolumesMessage;
    for (std::size_t i = 1; i < folders.size(); ++i) {
        const auto volume = fs.volumeOf(folders[i].typed);
        if (!volume || *volume != *first) return kDifferentVolumesMessage;
    }
    return std::nullopt;
}

// A file system without hard links (FAT, exFAT) would fail every link of the run.
Refusal hardLinksHeld(FileSystem& fs, MarkedFolders& folders) {
    for (const auto& folder : folders) {
        if (!fs.holdsHardLinks(folder.typed)) return noHardLinksMessage(folder.slot);
    }
    return std::nullopt;
}

// From here on each folder is known by its one canonical path: a text that reaches it through a
// link, a ".." or another letter case would hide nesting, and a link changed while the run walks
// would take the walk elsewhere.
Refusal resolveEach(FileSystem& fs, MarkedFolders& folders) {
    for (auto& folder : folders) {
        auto resolved = fs.resolveFolder(folder.typed);
        if (!resolved) return folderMissingMessage(folder.slot);
        folder.resolved = std::move(*resolved);
    }
    return std::nullopt;
}

// A game folder inside another one's resources is walked as part of them: every run would link
// the folders into themselves once more, deeper each time.
Refusal noneNested(FileSystem& fs, MarkedFolders& folders) {
    for (const auto& inner : folders) {
        for (const auto& outer : folders) {
            if (&inner != &outer && liesInside(fs, inner.resolved, outer.resolved)) {
                return nestedFolderMessage(inner.slot, outer.slot);
            }
        }
    }
    return std::nullopt;
}

Refusal lockEach(FileSystem& fs, MarkedFolders& folders) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        MarkedFolder& folder = folders[i];
        FsStatus why;
        folder.lock = fs.lockFolder(folder.resolved, &why);
        if (folder.lock) continue;
        if (why.kind == FsStatus::Kind::InUse) {
            // Two texts of one folder (resolved alike, or two paths of a bind mount) meet this
            // run's own lock: the folder is held already.
            const auto identity = fs.identify(folder.resolved);
            bool ours = false;
            for (std::size_t k = 0; k < i; ++k) {
                if (!folders[k].lock) continue;
                const auto other = fs.identify(folders[k].resolved);
                ours = ours || (identity && other && identity->sameFileAs(*other));
            }
            if (ours) continue;
            return folderInUseMessage(folder.slot);
        }
        return folderNotLockableMessage(folder.slot, why.nativeError);
    }
    return std::nullopt;
}

// A game started from a marked folder (its hl.exe, a server's hlds.exe) holds its map and .wad files
// open without delete sharing: the run would fail on each, and leave a temporary name beside those it
// was replacing.
Refusal noGameRunning(FileSystem& fs, const MarkedFolders& folders, RunningPrograms* programs) {
    if (!programs) return std::nullopt;
    std::vector<Path> resolved;
    for (const auto& folder : folders) resolved.push_back(folder.resolved);
    if (auto running = folderOfRunningProgram(fs, resolved, *programs)) return gameRunningMessage(folders[*running].slot);
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> folderOfRunningProgram(FileSystem& fs, const std::vector<Path>& resolvedFolders,
                                                  RunningPrograms& programs) {
    std::map<Path, std::optional<Path>> programFolders;
    for (const Path& file : programs.programFiles()) {
        Path program = file;
        // The program's folder resolved as the marked ones were: another spelling of it (letter case,
        // a link on the way) still names the game.
        if (const auto cut = file.find_last_of('\\'); cut != Path::npos && cut != 0) {
            const Path folder = file.substr(0, cut);
            auto [at, added] = programFolders.try_emplace(folder);
            if (added) at->second = fs.resolveFolder(folder);
            if (at->second) program = *at->second + file.substr(cut);
        }
        for (std::size_t i = 0; i < resolvedFolders.size(); ++i) {
            if (liesInside(fs, program, resolvedFolders[i])) return i;
        }
    }
    return std::nullopt;
}

namespace {

// Without the rights to add names (games under "Program Files" for a user who is not an
// administrator) every link would fail on its own. Each resource folder a game has is asked, and
// for one it lacks, the folder it would be made in.
std::optional<int> slotWithoutRights(FileSystem& fs, const MarkedFolders& folders, FolderRights* rights) {
    if (!rights) return std::nullopt;
    for (const auto& folder : folders) {
        std::set<Path> asked;
        for (const auto& category : kResourceCategories) {
            Path place = folder.resolved + "\\" + category.subfolder;
            while (place.size() > folder.resolved.size() && !fs.folderExists(place)) place.resize(place.rfind('\\'));
            if (!asked.insert(place).second) continue;
            if (rights->mayAddNames(place).kind == FsStatus::Kind::AccessDenied) return folder.slot;
        }
    }
    return std::nullopt;
}

using Check = Refusal (*)(FileSystem&, MarkedFolders&);
constexpr Check kChecks[] = {allExist,      atLeastTwo,  noTwoTextsAlike, sameLeadingCharacters, oneVolume,
                             hardLinksHeld, resolveEach, noneNested,      lockEach};

// Unlocks the front end when the run returns, whichever of its ends it takes, after its last
// message. Not while an exception unwinds: the caller reports that one and unlocks itself (the
// window does as the worker ends), and an unlock that fails on a return reaches the caller as well.
class UnlockOnReturn {
public:
    explicit UnlockOnReturn(SyncProgress& progress) : progress_(progress) {}
    UnlockOnReturn(const UnlockOnReturn&) = delete;
    UnlockOnReturn& operator=(const UnlockOnReturn&) = delete;
    ~UnlockOnReturn() noexcept(false) {
        if (std::uncaught_exceptions() == exceptions_) progress_.unlock();
    }

private:
    SyncProgress& progress_;
    int exceptions_ = std::uncaught_exceptions();
};

// A failure names the game it happened in, and what stands in the way where a name of one kind was
// to be made and one of the other kind is there: a player looks for that, not for the act.
void describeFailures(FileSystem& fs, const MarkedFolders& folders, RunCounts& counts) {
    for (auto& failure : counts.failures) {
        for (const auto& folder : folders) {
            if (liesInside(fs, failure.path, folder.resolved)) failure.slot = folder.slot;
        }
        const bool wantedFile = failure.op == FsOp::Link;
        const bool wantedFolder = failure.op == FsOp::CreateFolder;
        if (!wantedFile && !wantedFolder) continue;
        const auto found = fs.identify(failure.path);
        if (!found || found->isLink) continue;
        if (wantedFile && found->isDirectory) failure.obstacle = Obstacle::Folder;
        if (wantedFolder && !found->isDirectory) failure.obstacle = Obstacle::File;
    }
}

bool changedAnything(const RunCounts& counts) {
    for (RunAction action : {RunAction::Link, RunAction::Replace, RunAction::DeleteZtmp, RunAction::CreateFolder,
                             RunAction::RemoveStray}) {
        if (counts[action] != 0) return true;
    }
    return false;
}

}  // namespace

SyncResult SyncWorker(const SlotSnapshot& slots, const SyncOptions& options, FileSystem& fs, SyncProgress& progress,
                      SyncMessages& messages, LinkObserver& observer) {
    SyncResult result;
    auto refuse = [&](std::string message) {
        messages.showError(message);
        result.message = std::move(message);
        return result;
    };
    MarkedFolders folders;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (slots[slot].checked) folders.push_back({.slot = slot + 1, .typed = slots[slot].folder});
    }
    for (Check check : kChecks) {
        if (Refusal refusal = check(fs, folders)) return refuse(std::move(*refusal));
    }
    if (Refusal refusal = noGameRunning(fs, folders, options.runningPrograms)) return refuse(std::move(*refusal));
    if (const auto slot = slotWithoutRights(fs, folders, options.folderRights)) {
        result.message = noRightsMessage(*slot);
        messages.showNeedsAdministrator(result.message);
        return result;
    }

    std::vector<Path> resolved;
    for (const auto& folder : folders) resolved.push_back(folder.resolved);
    const int n = static_cast<int>(resolved.size());
    progress.setProgress(7 * n, 0);
    progress.lock();
    const UnlockOnReturn unlockOnReturn(progress);

    StatsObserver stats;
    FanOutObserver counted({&stats, &observer});
    const LinkOptions linkOptions{.deleteZtmp = options.deleteZtmp,
                                  .verifyContent = options.verifyContent,
                                  .stopRequest = options.stopRequest};
    auto step = [&progress] { progress.stepProgress(); };
    // From here on every act is made inside the folders as they were opened now: one swapped for a
    // link by another program meanwhile cannot lead the run anywhere else.
    const std::unique_ptr<FileSystem> bound = fs.boundTo(resolved);
    ResourceLinker linker(bound ? *bound : fs, linkOptions, counted);
    auto goOn = [&] { return !linker.stopped() && !linker.stopRequested(); };
    const std::vector<Path> first{resolved.front()};
    for (int i = 1; i < n && goOn(); ++i) linker.link(resolved[i], first, step);
    const std::vector<Path> others(resolved.begin() + 1, resolved.end());
    if (goOn()) linker.link(resolved.front(), others, step);
    linker.finish();
    result.counts = stats.counts();
    describeFailures(fs, folders, result.counts);
    // Nothing changes the folders any more: a completion message left open must not keep another
    // run out.
    for (auto& folder : folders) folder.lock.reset();

    // The first link showed that these folders cannot hold links to each other (another device or
    // mount, a file system without hard links): every other link would fail the same way. A refusal
    // says nothing was changed; where the run had changed something before its first link, it
    // ends as a run with failures instead, the failed link among them.
    if (const auto& stop = linker.stopped(); stop && !changedAnything(result.counts)) {
        auto slotOf = [&](const Path& folder) {
            for (const auto& marked : folders) {
                if (marked.resolved == folder) return marked.slot;
            }
            return 0;
        };
        return refuse(cannotLinkMessage(slotOf(stop->source), slotOf(stop->target), stop->why.nativeError));
    }
    // Whoever asked to stop is ending the program, or the run: nothing to say.
    if (linker.stopRequested()) {
        result.outcome = SyncOutcome::Stopped;
        return result;
    }

    messages.showDone(result.counts);
    result.outcome = SyncOutcome::Completed;
    result.message = kDoneMessage;
    return result;
}

}  // namespace tandemir
