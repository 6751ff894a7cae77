#pragma once
// A plain string value of an open registry key, read as every part of the program reads one.
#include <windows.h>

#include <optional>
#include <string>

namespace tandemir {

// Only a REG_SZ reads (an expandable string is another type); the text ends at its first zero
// character, and a value stored without its terminator, or with an odd byte count, still reads.
std::optional<std::wstring> readRegistryString(HKEY key, const std::wstring& name);

}  // namespace tandemir
