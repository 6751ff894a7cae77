/*
 * Translates between native error codes and the engine's failure kinds through one table supplied
 * by the platform, and holds small name lookups shared by the platforms: operation names, hard
 * link support by file system name, and file masks.
 */
#include "engine/fs/FileSystem.h"

#include <algorithm>

#include "engine/fs/VolumeRules.h"

namespace tandemir {

const char* fsOpName(FsOp op) {
    switch (op) {
        case FsOp::List: return "list";
        case FsOp::Identify: return "identify";
        case FsOp::Delete: return "delete";
        case FsOp::SetAttributes: return "set-attributes";
        case FsOp::CreateFolder: return "create-folder";
        case FsOp::Link: return "link";
        case FsOp::Rename: return "rename";
        case FsOp::VolumeQuery: return "volume-query";
        case FsOp::Read: return "read";
        case FsOp::Write: return "write";
    }
    return "?";
}

FsStatus FsStatus::failure(Kind kind) {
    for (const auto& row : nativeErrorCodes()) {
        if (row.kind == kind) return {kind, row.code};
    }
    // A kind without a row becomes Other with the last row's code, so the table must never be
    // empty.
    return {Kind::Other, nativeErrorCodes().back().code};
}

FsStatus FsStatus::fromNative(int nativeError) {
    if (nativeError == 0) return success();
    for (const auto& row : nativeErrorCodes()) {
        if (row.code == nativeError) return {row.kind, nativeError};
    }
    // An unlisted code keeps its number, so the system's text for it can still be looked up.
    return {Kind::Other, nativeError};
}

namespace {
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool fileSystemHoldsHardLinks(std::string_view name) { return runAccepts(gameVolumeOf(name)); }

bool maskMatches(std::string_view mask, std::string_view name) {
    // Only the two shapes in use: everything ("*.*", "*"), and "*.ext" by its ending. Windows'
    // own matching also hits "x.wadx" through its short name; matching here avoids that.
    if (mask == "*.*" || mask == "*") return true;
    if (mask.size() < 2 || mask[0] != '*') return mask == name;
    std::string_view ending = mask.substr(1);
    if (name.size() < ending.size()) return false;
    // For "*.wad", the name "MAP.WAD" has the tail ".WAD" and matches with ASCII case folded,
    // while "x.wadx" has the tail "wadx" and fails at its first character.
    std::string_view tail = name.substr(name.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        if (asciiLower(tail[i]) != asciiLower(ending[i])) return false;
    }
    return true;
}

}  // namespace tandemir
