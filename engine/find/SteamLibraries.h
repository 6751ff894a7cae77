#pragma once
// Steam's list of its libraries (steamapps\libraryfolders.vdf), read from its text format.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandemir {

// One entry of Steam's key-value text: a key with a text value, or with a block of entries.
struct VdfEntry {
    std::string key;
    std::string value;
    std::vector<VdfEntry> block;
    bool isBlock = false;
};

// The entries of the whole text; none where it is damaged (a quote or a block left open, a block
// closed that was never opened, a key without a value). Quoted and bare tokens, "\\" and "\""
// escapes, "//" comments and a leading byte order mark are taken.
std::optional<std::vector<VdfEntry>> parseVdf(std::string_view text);

// The library folders the file names, in its order, with backslashes: the older layout gives each
// as the text of a numbered key ("1" "D:\\SteamLibrary"), the current one as the "path" of a
// numbered block. None where the text is damaged or is no list of libraries.
std::optional<std::vector<std::string>> steamLibraryFolders(std::string_view vdfText);

}  // namespace tandemir
