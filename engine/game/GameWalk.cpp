/*
 * Visits each resource category of a game folder in turn, using a stack of pending folders instead
 * of recursion. Each folder is listed completely, its names are sorted into files, reserved names,
 * subfolders and skips, and only then does the visitor get the result. A stop request ends the
 * walk without a return value, so a caller that must know reads the flag again, as
 * detachGameFolder does.
 */
#include "engine/game/GameWalk.h"

#include <utility>

#include "engine/link/NameRules.h"
#include "engine/link/WalkRules.h"

namespace tandemir {

void walkGameFolder(GameFolders& fs, const Path& game, GameFolderVisitor& visitor, LinkObserver& observer,
                    const std::atomic<bool>* stop) {
    auto stopped = [stop] { return stop && stop->load(); };
    WayRules ways;
    for (const ResourceCategory& category : kResourceCategories) {
        if (stopped()) return;
        observer.onCategoryStart(game, category);
        const WayToCategory way = ways.wayTo(fs, game, category.subfolder);
        if (way.state == WayToCategory::State::Link || way.state == WayToCategory::State::Twin) {
            observer.onAction(way.state == WayToCategory::State::Link ? RunAction::SkipLink : RunAction::SkipName,
                              way.at, 0);
            continue;
        }
        // A game without this category's folder is no failure: nothing is reported.
        if (way.state == WayToCategory::State::Missing) continue;
        // Folders still to visit, with their depth: only the pending ones are held.
        std::vector<std::pair<Path, int>> pending{{game + "\\" + category.subfolder, 1}};
        std::vector<DirEntry> entries;
        std::vector<std::string> names;
        std::vector<DirEntry> files;
        std::vector<std::string> reserved;
        while (!pending.empty() && !stopped()) {
            // Moved out before pop_back destroys the element; taking from the back visits the
            // folder found last first.
            auto [folder, depth] = std::move(pending.back());
            pending.pop_back();
            FsStatus why;
            // Every name is listed, not only the mask's: a temporary name never matches "*.wad".
            auto listing = fs.list(folder, "*.*", &why);
            if (!listing) {
                observer.onFailure({FsOp::List, folder, why.nativeError});
                continue;
            }
            entries.clear();
            names.clear();
            DirEntry entry;
            while (listing->next(entry)) {
                names.push_back(entry.name);
                entries.push_back(std::move(entry));
                // A moved-from entry could carry old values into the next one, so each starts
                // fresh.
                entry = {};
            }
            // Released before the visitor runs, because Copier creates and replaces names in this
            // same folder.
            listing.reset();
            // Twins are judged among all names, before the mask; twins[i] belongs to entries[i],
            // so both vectors must grow together.
            const std::vector<bool> twins = twinsAmong(fs, names);
            files.clear();
            reserved.clear();
            for (std::size_t i = 0; i < entries.size(); ++i) {
                DirEntry& listed = entries[i];
                const Path path = folder + "\\" + listed.name;
                switch (useOf(fs, listed, twins[i])) {
                    case EntryUse::SkipName:
                    case EntryUse::SkipLink:
                        observer.onAction(skipActionOf(useOf(fs, listed, twins[i])), path, 0);
                        break;
                    case EntryUse::Folder:
                        if (category.topLevelOnly) break;
                        // The category folder has depth 1, so a folder at depth kMaxWalkLevels is
                        // still listed, but its subfolders are only reported.
                        if (depth >= kMaxWalkLevels) {
                            observer.onAction(RunAction::SkipTooDeep, path, 0);
                        } else {
                            pending.emplace_back(path, depth + 1);
                        }
                        break;
                    case EntryUse::Reserved: reserved.push_back(listed.name); break;
                    case EntryUse::File:
                        if (maskMatches(category.mask, listed.name)) files.push_back(std::move(listed));
                        break;
                }
            }
            // Called even when both lists are empty.
            visitor.onFolder(folder, files, reserved);
        }
    }
}

}  // namespace tandemir
