#pragma once
// What a name means to the walk, whatever folder it is in: a name it may use, one reserved for its
// own temporary names, a ".ztmp" file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/fs/WindowsNames.h"

namespace tandemir {

// A replacement is made under a temporary name in the target's folder and then renamed over the
// target. The name is short and of one length, "~tandemir-" and 16 hex digits and "~", whatever the
// target is called, so a target of any length the volume allows can be replaced.
constexpr std::string_view kTempPrefix = "~tandemir-";
constexpr std::size_t kTempNameLength = kTempPrefix.size() + 16 + 1;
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
// A fresh temporary name: unique within this process, and across processes by a random part.
std::string makeTempName();
// A private copy of a shared file is made beside it, and then renamed over the shared name, under
// "~tandemir+" and that very name, so a copy a killed process left tells which name it was made for:
// while that name stands, the copy is only a copy and may go; where the replacement was cut after
// the shared name was moved aside, the copy takes the name. A name too long for the prefix gets the
// temporary form ending in "+", whose digits are a hash of the name's key. Both are reserved like
// the other forms, so a run never links them.
bool isCopyName(std::string_view name);
std::string makeCopyName(std::string_view targetName, std::string_view targetKey);
// The name a copy was made for, where its name tells it.
std::optional<std::string> copyTargetOf(std::string_view copyName);

// Byte comparison, case-sensitive: "X.ZTMP" is an ordinary resource.
inline bool endsWithZtmp(std::string_view name) { return name.ends_with(".ztmp"); }

}  // namespace tandemir
