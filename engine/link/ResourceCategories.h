#pragma once
// The seven places of a game folder that hold its resources, walked in this order.
#include <array>

namespace tandemir {

struct ResourceCategory {
    const char* subfolder;  // relative to a game folder
    const char* mask;       // listing pattern at every level
    bool topLevelOnly;      // walked without descending into subfolders
};

constexpr std::array<ResourceCategory, 7> kResourceCategories{{
    {"cstrike\\gfx\\env", "*.*", false},
    {"cstrike\\maps", "*.*", false},
    {"cstrike\\models", "*.*", false},
    {"cstrike\\overviews", "*.*", false},
    {"cstrike\\sound", "*.*", false},
    {"cstrike\\sprites", "*.*", false},
    {"cstrike", "*.wad", true},
}};

// The walk holds one open listing per level: the category folder and 19 nested subfolders.
constexpr int kMaxWalkLevels = 20;

}  // namespace tandemir
