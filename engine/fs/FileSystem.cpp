#include "engine/fs/FileSystem.h"

#include <algorithm>

#include "engine/link/NameRules.h"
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
    return {Kind::Other, nativeErrorCodes().back().code};
}

FsStatus FsStatus::fromNative(int nativeError) {
    if (nativeError == 0) return success();
    for (const auto& row : nativeErrorCodes()) {
        if (row.code == nativeError) return {row.kind, nativeError};
    }
    return {Kind::Other, nativeError};
}

namespace {

bool isTheCheckedFile(const std::optional<FileIdentity>& now, const FileIdentity& checked) {
    return now && !now->isDirectory && !now->isLink && now->sameFileAs(checked) && now->size == checked.size;
}

Path besideOf(const Path& file, const std::string& name) {
    const auto cut = file.find_last_of('\\');
    return (cut == Path::npos ? Path() : file.substr(0, cut + 1)) + name;
}

}  // namespace

std::optional<CheckedReplacement> FileSystem::keepChecked(const Path& to, const FileIdentity& checked, Path& keeper) {
    using Result = CheckedReplacement::Result;
    FsStatus why;
    const auto before = identify(to, &why);
    if (!before) {
        if (why.kind == FsStatus::Kind::NotFound) return CheckedReplacement{Result::NotChecked};
        return CheckedReplacement{Result::Failed, why};
    }
    if (!isTheCheckedFile(before, checked)) return CheckedReplacement{Result::NotChecked};
    // The refusal Windows gives a rename over a read-only file, which the engine's handling of such
    // files relies on: the steps below would not meet it.
    if (before->readOnly) return CheckedReplacement{Result::Failed, FsStatus::failure(FsStatus::Kind::AccessDenied)};
    // A file another program holds could be neither moved nor given up: no name is made for it.
    if (FsStatus free = namesRemovable(to); !free.ok()) return CheckedReplacement{Result::Failed, free};
    keeper = besideOf(to, makeKeeperName());
    if (FsStatus kept = createHardLink(keeper, to); !kept.ok()) {
        keeper.clear();
        if (kept.kind == FsStatus::Kind::NotFound) return CheckedReplacement{Result::NotChecked};
        return CheckedReplacement{Result::Failed, kept};
    }
    // The name may have been given to another file between the query and the link.
    if (!isTheCheckedFile(identify(keeper), checked)) {
        (void)removeFile(keeper);
        keeper.clear();
        return CheckedReplacement{Result::NotChecked};
    }
    return std::nullopt;
}

// Without an atomic exchange the checked file is moved aside first: whatever is moved is then held
// under a name nobody else uses, where it can be looked at without a race. Only the checked file is
// removed; anything else goes back under its name, which nobody can take meanwhile without it being
// seen (every step that would put something there refuses to replace).
CheckedReplacement FileSystem::replaceChecked(const Path& from, const Path& to, const FileIdentity& checked) {
    using Result = CheckedReplacement::Result;
    Path keeper;
    if (auto refused = keepChecked(to, checked, keeper)) return *refused;
    std::vector<Path> notRemoved;
    auto drop = [&](const Path& name) {
        if (!removeFile(name).ok()) notRemoved.push_back(name);
    };
    auto dropKeeper = [&] { drop(keeper); };

    const Path aside = besideOf(to, makeTempName());
    if (FsStatus moved = renameFile(to, aside); !moved.ok()) {
        dropKeeper();
        if (moved.kind == FsStatus::Kind::NotFound) return {Result::NotChecked, {}, 0, {}, notRemoved};
        return {Result::Failed, moved, 0, {}, notRemoved};
    }
    // Back under its name, never over another file; a rename refused for another reason is tried
    // once more as a further name and the temporary one taken away.
    auto putBack = [&] {
        const FsStatus renamed = renameFile(aside, to);
        if (renamed.ok() || renamed.kind == FsStatus::Kind::AlreadyExists) return renamed;
        if (FsStatus linked = createHardLink(to, aside); !linked.ok()) return linked;
        (void)removeFile(aside);
        return FsStatus::success();
    };
    const auto movedAside = identify(aside);
    if (!isTheCheckedFile(movedAside, checked)) {
        // Another file was saved under the name in between: it goes back untouched. Should a third
        // one have taken the name meanwhile, the one moved stays under the temporary name, which is
        // never removed while it is a file's only name. The checked file, whose name was taken
        // over, goes with the keeper.
        const FsStatus back = putBack();
        dropKeeper();
        if (!back.ok()) return {Result::Failed, back, 0, aside, notRemoved};
        return {Result::NotChecked, {}, 0, {}, notRemoved};
    }
    if (FsStatus placed = renameFile(from, to); !placed.ok()) {
        const FsStatus back = putBack();
        if (back.ok()) {
            dropKeeper();
            if (placed.kind == FsStatus::Kind::AlreadyExists) return {Result::NotChecked, {}, 0, {}, notRemoved};
            return {Result::Failed, placed, 0, {}, notRemoved};
        }
        if (back.kind != FsStatus::Kind::AlreadyExists) return {Result::Failed, back, 0, aside};
        // A newer file took the name while the checked one was aside: the newer one stays, and the
        // checked one, which the run would have replaced, goes.
        drop(aside);
        dropKeeper();
        return {Result::NotChecked, {}, 0, {}, notRemoved};
    }
    const std::uint32_t links = movedAside->linkCount > 0 ? movedAside->linkCount - 1 : 0;
    drop(aside);
    dropKeeper();
    return {Result::Replaced, FsStatus::success(), links, {}, notRemoved};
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
    std::string_view tail = name.substr(name.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        if (asciiLower(tail[i]) != asciiLower(ending[i])) return false;
    }
    return true;
}

}  // namespace tandemir
