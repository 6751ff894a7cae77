#pragma once
// The engine writes every path with backslash separators, on every side. What turns one into the
// slashes of a POSIX path, for the system calls there and for a person reading it.
#include <string>

namespace tandemir {

// Every backslash made a slash: the POSIX form of an engine path.
std::string withSlashes(std::string path);

// A path as the window and the command-line tool show it: with slashes where the system writes
// them (POSIX), unchanged on Windows.
std::string shownPath(std::string path);

}  // namespace tandemir
