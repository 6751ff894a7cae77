#include "engine/link/Leftovers.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "engine/link/ContentCompare.h"
#include "engine/link/NameRules.h"
#include "engine/link/Replacement.h"

namespace tandemir {

namespace {

struct Leftover {
    std::string name;
    FileIdentity file;
};

using FileKey = std::pair<std::uint64_t, std::uint64_t>;
FileKey keyOf(const FileIdentity& file) { return {file.volume, file.index}; }

// The order names of one file are taken away in: should the work be cut short between two, the one
// left is the one that can still be proved ours ("~tandemir+NAME" by its bytes), never a lone keeper.
int removalOrder(const std::string& name) {
    if (isKeeperName(name)) return 0;
    return isCopyName(name) ? 2 : 1;
}

bool isPlainFile(const std::optional<FileIdentity>& file) { return file && !file->isDirectory && !file->isLink; }

// Whether the lone name `name` in `folder`, holding `file` (its only name), is what a replacement of
// the name it was made for left, and may go with nothing lost:
//  - its name tells the file it stands for (the file that name held when checked):
//    - it holds that very file, and that name holds a file of its size: the act was replacing it by
//      that file, as the rules allow;
//    - that name still holds the file, and this one's bytes are its first ones: a copy of it, cut
//      short or whole;
//  - in the earlier form, which tells the name only: its bytes are that name's first ones (a copy,
//    whole or cut short). Its size alone proves nothing: a player's file may have any name.
// A player's file that merely looks like such a name is never taken for one: it does not hold the
// file its name tells, and no file is named by its own index.
bool provedACopy(GameFolders& fs, const Path& folder, const std::string& name, const FileIdentity& file) {
    const auto target = copyTargetOf(name);
    if (!target) return false;
    const Path self = folder + "\\" + name;
    const Path standingPath = folder + "\\" + *target;
    const auto standing = fs.identify(standingPath);
    if (!isPlainFile(standing)) return false;
    auto beginsIt = [&] {
        return file.size <= standing->size &&
               compareContents(fs, self, standingPath, Extent::Prefix).verdict == ContentComparison::Verdict::Same;
    };
    if (const auto standsFor = copyStandsFor(name)) {
        if (file.index == *standsFor) return standing->size == file.size;
        return standing->index == *standsFor && beginsIt();
    }
    return beginsIt();
}

}  // namespace

void cleanLeftovers(GameFolders& fs, const Path& folder, const std::vector<std::string>& names,
                    LinkObserver& observer, bool quiet) {
    auto pathOf = [&](const std::string& name) { return folder + "\\" + name; };
    std::vector<Leftover> found;
    for (const std::string& name : names) {
        FsStatus why;
        const auto now = fs.identify(pathOf(name), &why);
        if (!now) {
            if (!quiet && why.kind != FsStatus::Kind::NotFound) observer.onFailure({FsOp::Identify, pathOf(name), why.nativeError});
            continue;
        }
        if (now->isLink || now->isDirectory) {
            if (!quiet) observer.onAction(now->isLink ? RunAction::SkipLink : RunAction::SkipName, pathOf(name), 0);
            continue;
        }
        found.push_back({name, *now});
    }
    auto keeperOfSize = [&](std::uint64_t size) {
        return std::any_of(found.begin(), found.end(),
                           [&](const Leftover& l) { return isKeeperName(l.name) && l.file.size == size; });
    };
    auto removed = [&](const Leftover& leftover) {
        if (removeClearingReadOnly(fs, pathOf(leftover.name), leftover.file, observer))
            observer.onAction(RunAction::RemoveStray, pathOf(leftover.name), 0);
    };
    auto stays = [&](const Leftover& leftover) {
        if (!quiet) observer.onAction(RunAction::KeepLeftover, pathOf(leftover.name), leftover.file.size);
    };

    // A new file whose name was moved aside takes the name, while the keeper still proves the act.
    std::vector<Leftover> rest;
    for (const Leftover& leftover : found) {
        const auto target = copyTargetOf(leftover.name);
        if (target && !fs.identify(pathOf(*target)) && keeperOfSize(leftover.file.size)) {
            if (FsStatus renamed = fs.renameFile(pathOf(leftover.name), pathOf(*target)); renamed.ok()) {
                observer.onAction(RunAction::RemoveStray, pathOf(leftover.name), 0);
                continue;
            } else if (renamed.kind != FsStatus::Kind::AlreadyExists) {
                observer.onFailure({FsOp::Rename, pathOf(leftover.name), renamed.nativeError});
                continue;
            }
        }
        rest.push_back(leftover);
    }

    std::map<FileKey, std::vector<Leftover>> byFile;
    for (Leftover& leftover : rest) byFile[keyOf(leftover.file)].push_back(std::move(leftover));
    for (auto& [key, group] : byFile) {
        std::sort(group.begin(), group.end(),
                  [](const Leftover& a, const Leftover& b) { return removalOrder(a.name) < removalOrder(b.name); });
        const std::uint32_t links = group.front().file.linkCount;
        const bool namedElsewhere = links > group.size();
        const bool checkedByAReplacement = group.size() >= 2 && links == group.size() &&
                                           std::any_of(group.begin(), group.end(),
                                                       [](const Leftover& l) { return isKeeperName(l.name); });
        if (namedElsewhere || checkedByAReplacement) {
            for (const Leftover& leftover : group) removed(leftover);
            continue;
        }
        for (const Leftover& leftover : group) {
            if (takenIndexOf(leftover.name) == leftover.file.index || provedACopy(fs, folder, leftover.name, leftover.file)) {
                removed(leftover);
            } else {
                stays(leftover);
            }
        }
    }
}

}  // namespace tandemir
