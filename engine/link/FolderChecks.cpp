/*
 * Builds the Russian messages shown when marked game folders cannot be used, and makes several of
 * the checks behind them. The checks go through the roots of an opened GameFolders and return
 * nothing when they find no reason to refuse, or else the failing root's index, counted from 0.
 * The messages take slot numbers instead, so a caller has to translate one into the other. Paths
 * are compared name by name, never as plain text prefixes.
 */
#include "engine/link/FolderChecks.h"

#include <map>
#include <set>
#include <string_view>

#include "engine/link/ResourceCategories.h"
#include "engine/fs/FileSystem.h"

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
    // The order of the two folders means nothing here, so the lower slot is named first: slots 5
    // and 2 read as 2 and 5.
    if (firstSlot > secondSlot) std::swap(firstSlot, secondSlot);
    return "Между папками №" + std::to_string(firstSlot) + " и №" + std::to_string(secondSlot) +
           " нельзя создать жёсткую ссылку: " + systemErrorText(nativeError) + ". Синхронизация остановлена.";
}

namespace {

// Both slashes separate and empty parts are dropped, so "C:\g\" and "C:/g" both give "C:" and "g".
// The loop runs one step past the end to push the last part. The parts are views into `path`,
// which must outlive them.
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

}  // namespace

bool liesInside(const FileSystem& fs, const Path& inner, const Path& outer) {
    const auto in = componentsOf(inner);
    const auto out = componentsOf(outer);
    // With as many names as `outer` or fewer, `inner` can at best be `outer` itself, which does
    // not count as inside.
    if (in.size() <= out.size()) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!fs.sameName(in[i], out[i])) return false;
    }
    return true;
}

std::optional<RootRefusal> lockEach(GameFolders& games, std::vector<std::unique_ptr<FolderLock>>& locks) {
    const auto& roots = games.roots();
    locks.clear();
    locks.resize(roots.size());
    for (std::size_t i = 0; i < roots.size(); ++i) {
        FsStatus why;
        locks[i] = games.lock(i, &why);
        if (locks[i]) continue;
        if (why.kind == FsStatus::Kind::InUse) {
            // InUse may come from a lock this very call took on the same folder under another
            // path. Only earlier roots with a lock of their own are compared; if either identity
            // cannot be read, the root counts as held by somebody else. A root found to be ours
            // keeps a null entry in `locks`, so entries still match roots by index.
            const auto identity = games.identify(roots[i]);
            bool ours = false;
            for (std::size_t k = 0; k < i; ++k) {
                if (!locks[k]) continue;
                const auto other = games.identify(roots[k]);
                ours = ours || (identity && other && identity->sameFileAs(*other));
            }
            if (ours) continue;
            return RootRefusal{RootRefusal::Kind::InUse, i};
        }
        return RootRefusal{RootRefusal::Kind::NotLockable, i, why.nativeError};
    }
    return std::nullopt;
}

std::optional<std::size_t> rootOfRunningProgram(FileSystem& fs, const GameFolders& games, RunningPrograms& programs) {
    // Several programs may run from one folder, so each folder is resolved once. A failed resolve
    // is remembered too, and the path is then compared as it was reported.
    std::map<Path, std::optional<Path>> programFolders;
    for (const Path& file : programs.programFiles()) {
        Path program = file;
        // The program's folder resolved as the game folders were: another spelling of it (letter case,
        // a link on the way) still names the game.
        if (const auto cut = file.find_last_of('\\'); cut != Path::npos && cut != 0) {
            const Path folder = file.substr(0, cut);
            auto [at, added] = programFolders.try_emplace(folder);
            if (added) at->second = fs.resolveFolder(folder);
            if (at->second) program = *at->second + file.substr(cut);
        }
        for (std::size_t i = 0; i < games.roots().size(); ++i) {
            if (liesInside(fs, program, games.roots()[i])) return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> rootWithoutRights(GameFolders& games, FolderRights& rights) {
    const auto& roots = games.roots();
    for (std::size_t i = 0; i < roots.size(); ++i) {
        std::set<Path> asked;
        for (const auto& category : kResourceCategories) {
            // Climbs to the nearest folder that exists: without "cstrike", "C:\g\cstrike\maps"
            // shortens to "C:\g\cstrike" and then to "C:\g". The length test stops the climb at
            // the root.
            Path place = roots[i] + "\\" + category.subfolder;
            while (place.size() > roots[i].size() && !games.folderExists(place)) place.resize(place.rfind('\\'));
            // Categories that end at the same folder ask about it once.
            if (!asked.insert(place).second) continue;
            // Only a plain denial refuses the root; any other failure to find out lets it pass.
            if (rights.mayAddNames(games, place).kind == FsStatus::Kind::AccessDenied) return i;
        }
    }
    return std::nullopt;
}

}  // namespace tandemir
