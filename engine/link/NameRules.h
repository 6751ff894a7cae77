#pragma once
// What a name means to the walk, whatever folder it is in: a name it may use, one reserved for its
// own temporary names, a ".ztmp" file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/fs/TemporaryNames.h"
#include "engine/fs/WindowsNames.h"

namespace tandemir {

// A replacement moves names aside under the temporary names of engine/fs/TemporaryNames.h, in the
// target's folder.
bool isTempName(std::string_view name);
// The same form ending in "=" instead: a second name a replacement gives the very file it checked
// and will replace, for as long as it works. Such a name only ever names a file the run may
// replace, so the next run removes it whatever its other names, and then whatever other temporary
// name that file still has.
bool isKeeperName(std::string_view name);
std::string makeKeeperName();
// The current form, and the one earlier versions gave a name ("~tandemir-tmp~" and the target's
// name). Such a name is never linked anywhere; it is removed as a stray only when it is provably
// an extra name of a file that has another one.
bool isReservedName(std::string_view name);
// The new file of a replacement (a further name of the source's file, a private copy of a shared
// one) is made beside the name it will take, under "~tandemir+", the 16 hex digits of the index of
// the file that name held when it was checked, "+" and that very name. A file a killed process left
// under it therefore tells which name it was made for and which file it stands for, and what it
// holds can be proved: the checked file itself, or a copy of the file that name still holds. Where
// the replacement was cut after the checked file was moved aside, the new file takes the name. A name
// too long for the prefix gets the temporary form ending in "+", whose digits are a hash of the
// name's key. Every form is reserved like the others, so a run never links them. Earlier versions
// wrote "~tandemir+" and the name alone, which is still read.
bool isCopyName(std::string_view name);
std::string makeCopyName(std::string_view targetName, std::string_view targetKey, std::uint64_t standsFor);
// The name a copy was made for, where its name tells it.
std::optional<std::string> copyTargetOf(std::string_view copyName);
// The index of the file it stands for, where its name tells it (not in the earlier form).
std::optional<std::uint64_t> copyStandsFor(std::string_view copyName);

// Byte comparison, case-sensitive: "X.ZTMP" is an ordinary resource.
inline bool endsWithZtmp(std::string_view name) { return name.ends_with(".ztmp"); }

}  // namespace tandemir
