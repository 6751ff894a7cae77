#pragma once
// What every walk of game folders takes and leaves, written once: the run's linker, a game made
// independent and the space report walk alike. No link is followed anywhere, no folder deeper than
// kMaxWalkLevels is entered, and no name is used that Windows could not hold as one name, or that is
// one of two names of one entry where letter case does not count (which of the two an act would
// reach is not known).
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fs/GameFolders.h"
#include "engine/link/RunCounts.h"

namespace tandemir {

// The way from a game folder down to a resource category's folder ("cstrike\gfx\env").
struct WayToCategory {
    enum class State { Open, Missing, Link, Twin };
    State state = State::Open;
    Path at;  // Missing, Link, Twin: the first folder on the way that is so
    // Missing: how many folders from the game folder down to `at` (exclusive) exist.
    std::size_t existing = 0;
};

// Asks each folder on the way, and, where letter case does not count, whether its parent holds a
// second name of it. What a listing said of twins is kept: nothing a walk makes can be one.
class WayRules {
public:
    WayToCategory wayTo(GameFolders& fs, const Path& game, std::string_view subfolder);

private:
    bool hasTwin(GameFolders& fs, const Path& parent, const std::string& name);
    std::map<Path, std::set<std::string>> twinKeys_;  // by parent folder: the keys more than one name has
};

// How a walk takes one entry of a listing. `twin`: another entry of the same listing has its key.
// `nameKnownUsable`: every name of the listing is already known to be one this side can act on.
enum class EntryUse { File, Folder, Reserved, SkipName, SkipLink };
EntryUse useOf(const GameFolders& fs, const DirEntry& entry, bool twin, bool nameKnownUsable = false);

// Which of these names share a key with another of them.
std::vector<bool> twinsAmong(const GameFolders& fs, const std::vector<std::string>& names);

// The action a walk tells for a skipped entry.
inline RunAction skipActionOf(EntryUse use) { return use == EntryUse::SkipLink ? RunAction::SkipLink : RunAction::SkipName; }

}  // namespace tandemir
