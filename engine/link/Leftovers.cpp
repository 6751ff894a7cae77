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
            const auto target = copyTargetOf(leftover.name);
            if (!target) {
                stays(leftover);
                continue;
            }
            // Of NAME's size, it is a copy the replacement rule itself would replace by NAME's file
            // (which the act was doing when it was cut short); shorter, it is a copy cut short when
            // its bytes are NAME's first ones.
            const auto standing = fs.identify(pathOf(*target));
            const bool copyOfIt =
                standing && !standing->isDirectory && !standing->isLink &&
                (standing->size == leftover.file.size ||
                 (leftover.file.size < standing->size &&
                  compareContents(fs, pathOf(leftover.name), pathOf(*target), Extent::Prefix).verdict ==
                      ContentComparison::Verdict::Same));
            if (copyOfIt) {
                removed(leftover);
            } else {
                stays(leftover);
            }
        }
    }
}

}  // namespace tandemir
