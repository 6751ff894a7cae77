#pragma once
// How many folders below the roots a bound side keeps open, and which it lets go past that: one
// rule for every side. A walk needs the folder it is in and those above it, in each game; keeping
// more spares opening again, and checking again, the folders a later call of the same run comes
// back to (game 1's, once for every other game in the first pass and once more in the second),
// which costs Wine most of all. Past the limit, the older half by last use is let go; a folder let
// go is opened again relative to its parent, and checked as the first time, when a call reaches it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace tandemir {

inline constexpr std::size_t kMostHeldFolders = 2048;

// `held` maps a folder's key to what holds it; `lastUse(entry)` tells when it was last used and
// `stays(key)` which entries are never let go (the roots).
template <class Map, class LastUse, class Stays>
void letGoOlderHalf(Map& held, LastUse lastUse, Stays stays) {
    if (held.empty()) return;
    std::vector<std::uint64_t> uses;
    uses.reserve(held.size());
    for (const auto& entry : held) uses.push_back(lastUse(entry.second));
    const auto middle = uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2);
    std::nth_element(uses.begin(), middle, uses.end());
    const std::uint64_t cutoff = *middle;
    for (auto it = held.begin(); it != held.end();) {
        it = lastUse(it->second) < cutoff && !stays(it->first) ? held.erase(it) : std::next(it);
    }
}

}  // namespace tandemir
