/*
 * Checks the way from a game folder down to a category and sorts listing entries into what a walk
 * may take. wayTo goes down one name at a time and stops at the first that is missing, a link or
 * one of twins. For the last test hasTwin lists the parent once, has twinsAmong find the shared
 * keys, and keeps them in twinKeys_ as long as the WayRules object lives. useOf judges one entry
 * and gets its twin flag from the caller.
 */
#include "engine/link/WalkRules.h"

#include <unordered_map>

#include "engine/link/NameRules.h"

namespace tandemir {

namespace {

bool foldsCase(const GameFolders& fs) { return fs.nameKey("a") == fs.nameKey("A"); }

}  // namespace

bool WayRules::hasTwin(GameFolders& fs, const Path& parent, const std::string& name) {
    auto it = twinKeys_.find(parent);
    if (it == twinKeys_.end()) {
        std::vector<std::string> names;
        if (auto listing = fs.list(parent, "*.*")) {
            DirEntry entry;
            while (listing->next(entry)) names.push_back(entry.name);
        }
        const std::vector<bool> twin = twinsAmong(fs, names);
        std::set<std::string> twins;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (twin[i]) twins.insert(fs.nameKey(names[i]));
        }
        // A folder that could not be listed is kept too, as an empty set, so it is not listed
        // again.
        it = twinKeys_.emplace(parent, std::move(twins)).first;
    }
    return it->second.contains(fs.nameKey(name));
}

WayToCategory WayRules::wayTo(GameFolders& fs, const Path& game, std::string_view subfolder) {
    WayToCategory way;
    Path folder = game;
    // For "cstrike\gfx\env", 15 characters long, start is 0, 8, 12 and then 16, which ends the
    // loop.
    for (std::size_t start = 0; start <= subfolder.size();) {
        std::size_t end = subfolder.find('\\', start);
        if (end == std::string_view::npos) end = subfolder.size();
        const std::string name(subfolder.substr(start, end - start));
        const Path parent = folder;
        folder += "\\" + name;
        start = end + 1;
        const auto identity = fs.identify(folder);
        // A plain file in a folder's place counts as Missing; a link of either kind goes on to the
        // next test.
        if (!identity || (!identity->isDirectory && !identity->isLink)) {
            way.state = WayToCategory::State::Missing;
            way.at = folder;
            return way;
        }
        if (identity->isLink) {
            way.state = WayToCategory::State::Link;
            way.at = folder;
            return way;
        }
        if (foldsCase(fs) && hasTwin(fs, parent, name)) {
            way.state = WayToCategory::State::Twin;
            way.at = folder;
            return way;
        }
        ++way.existing;
    }
    return way;
}

EntryUse useOf(const GameFolders& fs, const DirEntry& entry, bool twin, bool nameKnownUsable) {
    // The name is judged first, so a link with an unusable name is told as SkipName.
    if (twin || (!nameKnownUsable && (!isSafeName(entry.name) || !fs.canHoldName(entry.name)))) return EntryUse::SkipName;
    if (entry.isLink) return EntryUse::SkipLink;
    if (entry.isDirectory) return EntryUse::Folder;
    if (isReservedName(entry.name)) return EntryUse::Reserved;
    return EntryUse::File;
}

std::vector<bool> twinsAmong(const GameFolders& fs, const std::vector<std::string>& names) {
    std::vector<bool> twins(names.size(), false);
    if (!foldsCase(fs)) return twins;
    std::unordered_map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto [at, added] = first.emplace(fs.nameKey(names[i]), i);
        // Both holders of a key are marked: "Env", "env", "gfx" give true, true, false.
        if (!added) twins[i] = twins[at->second] = true;
    }
    return twins;
}

}  // namespace tandemir
