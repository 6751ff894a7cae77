#include "engine/link/Replacement.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/link/NameRules.h"

namespace tandemir {

namespace {

Path folderOf(const Path& path) { return path.substr(0, path.rfind('\\')); }
std::string leafOf(const Path& path) { return path.substr(path.rfind('\\') + 1); }

// A test seam for the real tool: TANDEMIR_TEST_KILL_AFTER_TAKING=N ends the process, as a kill
// would, right after the Nth replacement has taken the checked file off its name (by the exchange,
// or by the move aside), so a test can see whether the name is there at that instant.
void afterTakingTheCheckedFile() {
    static const long killAt = [] {
        const char* text = std::getenv("TANDEMIR_TEST_KILL_AFTER_TAKING");
        return text ? std::strtol(text, nullptr, 10) : 0L;
    }();
    static std::atomic<long> taken{0};
    if (killAt > 0 && ++taken == killAt) std::_Exit(137);
}

bool isSameFile(const std::optional<FileIdentity>& now, const FileIdentity& expected) {
    return now && !now->isDirectory && !now->isLink && now->sameFileAs(expected);
}

}  // namespace

bool isTheCheckedFile(const std::optional<FileIdentity>& now, const FileIdentity& checked) {
    return isSameFile(now, checked) && now->size == checked.size;
}

Removal removeIfStill(GameFolders& fs, const Path& path, const FileIdentity& expected, FsStatus* why) {
    FsStatus status;
    const auto held = fs.hold(path, &status);
    if (!held) {
        report(why, status);
        return status.kind == FsStatus::Kind::NotFound ? Removal::Gone : Removal::Failed;
    }
    if (!isSameFile(held->identity(&status), expected)) {
        report(why, status);
        return status.ok() ? Removal::NotTheFile : Removal::Failed;
    }
    status = held->remove();
    report(why, status);
    if (status.ok()) return Removal::Removed;
    return status.kind == FsStatus::Kind::NotFound ? Removal::Gone : Removal::Failed;
}

void NamesLeft::add(const Path& path, const FileIdentity& holds, const FsStatus& why) {
    left_.push_back({path, holds, why});
}

void NamesLeft::remove(GameFolders& fs, const Path& path, const FileIdentity& holds) {
    FsStatus why;
    if (removeIfStill(fs, path, holds, &why) != Removal::Failed) return;
    onceMore(fs, path, holds, why);
}

void NamesLeft::removeSeen(GameFolders& fs, std::unique_ptr<HeldFile> held, const FileIdentity& holds) {
    const Path path = held->path();
    FsStatus why = held->remove();
    held.reset();
    if (why.ok() || why.kind == FsStatus::Kind::NotFound) return;
    onceMore(fs, path, holds, why);
}

void NamesLeft::onceMore(GameFolders& fs, const Path& path, const FileIdentity& holds, FsStatus& why) {
    // A scanner may hold a file just made for a moment: asked once more at once, and then at the end.
    if (removeIfStill(fs, path, holds, &why) != Removal::Failed) return;
    add(path, holds, why);
}

void NamesLeft::tryNow(GameFolders& fs) {
    std::erase_if(left_, [&](Left& name) { return removeIfStill(fs, name.path, name.holds, &name.why) != Removal::Failed; });
}

void NamesLeft::retry(GameFolders& fs, LinkObserver& observer) {
    for (const Left& name : left_) {
        FsStatus why;
        if (removeIfStill(fs, name.path, name.holds, &why) == Removal::Failed) {
            observer.onFailure({FsOp::Delete, name.path, why.nativeError});
        }
    }
    left_.clear();
}

// The new file goes in by an exchange where the volume has one, else the checked file is moved
// aside first: either way whatever comes out is held under a name nobody else uses, where it can be
// looked at without a race. Only the checked file is removed; anything else goes back under its
// name, never over another file, or stays where it is and is told. An exchange leaves the name a
// file at every instant, so nothing but the new file's own name can be left by a cut: only the move
// aside, which empties the name for a while, needs the keeper.
CheckedReplacement replaceChecked(GameFolders& fs, const Path& from, const FileIdentity& placed, const Path& to,
                                  const FileIdentity& checked, NamesLeft& left) {
    using Result = CheckedReplacement::Result;
    CheckedReplacement out;
    out.fromStands = true;
    auto end = [&out](Result result, FsStatus status = {}) {
        out.result = result;
        out.status = status;
        return out;
    };
    auto notFoundOr = [&](const FsStatus& status) {
        return status.kind == FsStatus::Kind::NotFound ? end(Result::NotChecked) : end(Result::Failed, status);
    };
    // A file another program holds could be neither moved nor given up: no name is made for it.
    if (FsStatus free = fs.namesRemovable(to); !free.ok()) return notFoundOr(free);
    FsStatus why;
    std::unique_ptr<HeldFile> held = fs.hold(to, &why);
    if (!held) return notFoundOr(why);
    const auto now = held->identity(&why);
    if (!now) return notFoundOr(why);
    if (!isTheCheckedFile(now, checked)) return end(Result::NotChecked);
    // The refusal Windows gives a rename over a read-only file, which the engine's handling of such
    // files relies on: the steps below would not meet it.
    if (now->readOnly) return end(Result::Failed, FsStatus::failure(FsStatus::Kind::AccessDenied));

    const FsStatus exchanged = fs.exchange(from, to);
    if (exchanged.ok()) {
        afterTakingTheCheckedFile();
        held.reset();  // its name now holds the new file
        // What came out is held for the look, and removed through the same hold when it is the file.
        std::unique_ptr<HeldFile> cameOutHeld = fs.hold(from);
        const auto cameOut = cameOutHeld ? cameOutHeld->identity() : std::nullopt;
        if (isTheCheckedFile(cameOut, checked)) {
            out.linkCount = cameOut->linkCount;  // its name moved, none added
            out.fromStands = false;
            left.removeSeen(fs, std::move(cameOutHeld), checked);
            return end(Result::Replaced);
        }
        cameOutHeld.reset();
        // Saved under the name since the look: it goes back, and the new file with it.
        if (FsStatus back = fs.exchange(from, to); !back.ok()) {
            out.fromStands = false;
            out.keptAside = from;
            return end(Result::Failed, back);
        }
        // Yet another file saved under the name since the exchange came out of the exchange back: it
        // stays where it is, told, never removed.
        if (!isSameFile(fs.identify(from), placed)) {
            out.fromStands = false;
            out.keptAside = from;
            return end(Result::Failed, FsStatus::failure(FsStatus::Kind::AlreadyExists));
        }
        return end(Result::NotChecked);
    }
    if (exchanged.kind != FsStatus::Kind::NotSupported) return notFoundOr(exchanged);

    const Path folder = folderOf(to);
    const Path keeper = folder + "\\" + makeKeeperName();
    if (FsStatus kept = held->linkAs(leafOf(keeper)); !kept.ok()) return notFoundOr(kept);
    // Windows holds the checked file without sharing deletion: its other names can be taken away
    // only once the hold has ended.
    auto drop = [&](const Path& name, const FileIdentity& expected) {
        held.reset();
        left.remove(fs, name, expected);
    };
    // A side that acts by name made the keeper of whatever the name held at that instant.
    if (const auto keptFile = fs.identify(keeper); !isTheCheckedFile(keptFile, checked)) {
        if (!keptFile) {
            drop(keeper, checked);  // cannot be asked now: taken away while it is the checked file
        } else if (keptFile->linkCount >= 2) {
            drop(keeper, *keptFile);
        } else if (keptFile) {
            out.keptAside = keeper;  // its only name now: somebody's file, not ours to remove
            return end(Result::Failed, FsStatus::failure(FsStatus::Kind::AlreadyExists));
        }
        return end(Result::NotChecked);
    }

    // The checked file moves aside, by the hold where the side has one.
    if (FsStatus moved = held->moveTo(makeTempName()); !moved.ok()) {
        drop(keeper, checked);
        return notFoundOr(moved);
    }
    afterTakingTheCheckedFile();
    const Path aside = held->path();
    const auto look = held->identity();
    // Back under its name, never over another file; a rename refused for another reason is tried
    // once more as a further name, and the temporary one taken away.
    auto putBack = [&] {
        const FsStatus renamed = held->moveTo(leafOf(to));
        if (renamed.ok() || renamed.kind == FsStatus::Kind::AlreadyExists) return renamed;
        if (FsStatus linked = held->linkAs(leafOf(to)); !linked.ok()) return linked;
        (void)held->remove();
        return FsStatus::success();
    };
    auto removeAside = [&] {
        if (FsStatus removed = held->remove(); !removed.ok()) left.add(aside, checked, removed);
    };
    if (!isTheCheckedFile(look, checked)) {
        // What was moved is another file, saved under the name between the look and the move (a side
        // that acts by name moves what the name holds then).
        const FsStatus back = putBack();
        drop(keeper, checked);
        if (!back.ok()) {
            out.keptAside = aside;
            return end(Result::Failed, back);
        }
        return end(Result::NotChecked);
    }
    if (FsStatus placedThere = fs.renameFile(from, to); !placedThere.ok()) {
        const FsStatus back = putBack();
        if (back.ok()) {
            drop(keeper, checked);
            if (placedThere.kind == FsStatus::Kind::AlreadyExists) return end(Result::NotChecked);
            return end(Result::Failed, placedThere);
        }
        if (back.kind != FsStatus::Kind::AlreadyExists) {
            out.keptAside = aside;
            return end(Result::Failed, back);
        }
        // A newer file took the name while the checked one was aside: the newer one stays, and the
        // checked one, which this act would have replaced, goes.
        removeAside();
        drop(keeper, checked);
        return end(Result::NotChecked);
    }
    out.linkCount = look->linkCount > 0 ? look->linkCount - 1 : 0;
    out.fromStands = false;
    // The checked file takes the name the new one left, which tells what it stood for: should the
    // work be cut short between the last two steps, what is left can be proved a copy of the name's.
    Path last = aside;
    if (held->moveTo(leafOf(from)).ok()) last = from;
    drop(keeper, checked);
    drop(last, checked);
    return end(Result::Replaced);
}

bool removeClearingReadOnly(GameFolders& fs, const Path& path, const FileIdentity& identity, LinkObserver& observer) {
    FsStatus why;
    Removal removal = removeIfStill(fs, path, identity, &why);
    if (removal == Removal::Failed && identity.readOnly) {
        const FsStatus cleared = fs.setReadOnly(path, identity, false);
        if (!cleared.ok()) observer.onFailure({FsOp::SetAttributes, path, cleared.nativeError});
        removal = removeIfStill(fs, path, identity, &why);
        // Cleared for nothing: the file stays as it was found.
        if (removal != Removal::Removed && cleared.ok()) {
            if (FsStatus restored = fs.setReadOnly(path, identity, true); !restored.ok()) {
                observer.onFailure({FsOp::SetAttributes, path, restored.nativeError});
            }
        }
    }
    if (removal == Removal::Failed) observer.onFailure({FsOp::Delete, path, why.nativeError});
    return removal == Removal::Removed;
}

namespace {

enum class Outcome { Replaced, LeftAlone, Failed };
struct Attempt {
    Outcome outcome;
    FsOp op = FsOp::Link;
    Path path = {};
    FsStatus status = {};
    std::uint32_t linkCount = 0;  // Replaced: the names the target's file had
};

// The new name is made beside the target as "~tandemir+" and the target's name, where it is free:
// should the act be cut short after the target was moved aside, the next run knows which name it
// stands for.
Attempt attempt(GameFolders& fs, LinkGate& gate, NamesLeft& left, const FileIdentity& source, const Path& sourceFile,
                const ReplacementTarget& target, bool sourceMustBeSeen) {
    // A source another program holds open (a running game, a scanner) could be linked, but the new
    // name could then be neither renamed nor removed: one failure, and no name made.
    if (FsStatus free = fs.namesRemovable(sourceFile); !free.ok()) return {Outcome::Failed, FsOp::Link, sourceFile, free};
    const std::string leaf = leafOf(target.file);
    Path from = target.folder + "\\" + makeCopyName(leaf, fs.nameKey(leaf));
    FsStatus linked = gate.link(from, sourceFile);
    if (linked.kind == FsStatus::Kind::AlreadyExists && !gate.refusal()) {
        from = target.folder + "\\" + makeTempName();
        linked = gate.link(from, sourceFile);
    }
    if (!linked.ok()) return {Outcome::Failed, FsOp::Link, from, linked};
    // What the new name holds: with the guard, it must be the very file whose bytes were compared.
    const auto placed = fs.identify(from);
    auto takeAway = [&](const FileIdentity& holds) { left.remove(fs, from, holds); };
    if (!placed || (sourceMustBeSeen && !placed->sameFileAs(source))) {
        // What cannot be asked now is still the source's file while it says so: taken away on that
        // proof, now or at the end.
        takeAway(placed ? *placed : source);
        return {Outcome::LeftAlone};
    }

    // The target may have changed since it was measured: only the same-sized separate file that was
    // seen is replaced, never another saved or written under its name meanwhile, even in the very
    // instant of the replacement.
    const CheckedReplacement replaced = replaceChecked(fs, from, *placed, target.file, target.seen, left);
    if (replaced.fromStands) takeAway(*placed);
    switch (replaced.result) {
        case CheckedReplacement::Result::NotChecked: return {Outcome::LeftAlone};
        case CheckedReplacement::Result::Failed:
            // Where a file could not go back under its name, the name it is held under is the news.
            return {Outcome::Failed, FsOp::Rename, replaced.keptAside.empty() ? target.file : replaced.keptAside,
                    replaced.status};
        case CheckedReplacement::Result::Replaced: break;
    }
    return {Outcome::Replaced, FsOp::Link, {}, {}, replaced.linkCount};
}

}  // namespace

void replaceWithLink(GameFolders& fs, LinkGate& gate, LinkObserver& observer, NamesLeft& left, FileIdentity& source,
                     const Path& sourceFile, const ReplacementTarget& target, bool sourceMustBeSeen) {
    Attempt result = attempt(fs, gate, left, source, sourceFile, target, sourceMustBeSeen);
    // Windows refuses to replace a read-only file, to link one, and to delete any name of one (the new
    // name of a read-only source among them): clear the marks and try once more. Any other failure
    // stays a failure.
    bool sourceCleared = false, targetCleared = false;
    if (result.outcome == Outcome::Failed && (source.readOnly || target.seen.readOnly) && !gate.refusal()) {
        if (source.readOnly) {
            sourceCleared = fs.setReadOnly(sourceFile, source, false).ok();
            if (sourceCleared) source.readOnly = false;
        }
        if (target.seen.readOnly) {
            const FsStatus cleared = fs.setReadOnly(target.file, target.seen, false);
            targetCleared = cleared.ok();
            if (!targetCleared) observer.onFailure({FsOp::SetAttributes, target.file, cleared.nativeError});
        }
        // A name the first attempt could not take away while the source was read-only goes now.
        if (sourceCleared) left.tryNow(fs);
        result = attempt(fs, gate, left, source, sourceFile, target, sourceMustBeSeen);
    }
    if (result.outcome == Outcome::Failed) observer.onFailure({result.op, result.path, result.status.nativeError});
    if (result.outcome == Outcome::Replaced) {
        observer.onAction(RunAction::Replace, target.file, source.size);
        if (result.linkCount == 1) observer.onReclaimed(target.seen.size);
        return;
    }
    // The marks were cleared for nothing: put them back on the files that were checked.
    auto restore = [&](const Path& path, const FileIdentity& checked) {
        const auto now = fs.identify(path);
        if (!now || !now->sameFileAs(checked)) return;
        if (FsStatus restored = fs.setReadOnly(path, checked, true); !restored.ok()) {
            observer.onFailure({FsOp::SetAttributes, path, restored.nativeError});
        }
    };
    if (sourceCleared) {
        restore(sourceFile, source);
        source.readOnly = true;
    }
    if (targetCleared) restore(target.file, target.seen);
}

}  // namespace tandemir
