#pragma once
// Which names can be one name on Windows: what every side's walk may use.
#include <string_view>

namespace tandemir {

// A name the walk may use: one that Windows could hold as one name. A name holding a separator, or
// "." or "..", would make a path lead somewhere else.
bool isSafeName(std::string_view name);

// Whether Windows can act on a name at all. A folder made on Linux can hold "con.wav", "NUL.bsp" or
// "a?b.wav", which Windows lists but cannot open: a device name (with any ending), a character of
// < > : " | ? * or below a space, or a name ending in a dot or a space.
bool windowsCanHoldName(std::string_view name);

}  // namespace tandemir
