#pragma once
// Text at the Win32 boundary: the engine speaks UTF-8, Windows speaks UTF-16.
#include <string>
#include <string_view>

namespace tandemir {

// Invalid sequences become U+FFFD rather than failing: a name is still shown, never lost silently.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The \\?\ form of an engine path, so that names beyond MAX_PATH work: "C:\a" -> "\\?\C:\a",
// "\\server\share\a" -> "\\?\UNC\server\share\a". Relative paths are made absolute first, and
// doubled separators and "." / ".." components are resolved, since \\?\ turns all of that off.
// A path already in \\?\ form is kept as it is.
std::wstring longPath(std::string_view enginePath);

}  // namespace tandemir
