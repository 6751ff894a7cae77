/*
 * Swaps separators one for one, so `maps\a.wad` becomes `maps/a.wad` and the length stays the
 * same.
 */
#include "engine/fs/PathText.h"

#include <algorithm>
#include <utility>

namespace tandemir {

std::string withSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string shownPath(std::string path) {
#ifdef _WIN32
    return path;
#else
    return withSlashes(std::move(path));
#endif
}

}  // namespace tandemir
