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

// An index may be given to a file made later (an inode number, Wine's index): one made since the
// look has, besides, a time of its last write of its own. Where either look could not tell the time
// (a Windows listing), the index and size decide.
bool sameLastWrite(const FileIdentity& now, const FileIdentity& expected) {
    return now.lastWrite == 0 || expected.lastWrite == 0 || now.lastWrite == expected.lastWrite;
}

}  // namespace

bool isTheCheckedFile(const std::optional<FileIdentity>& now, const FileIdentity& checked) {
    return isSameFile(now, checked) && now->size == checked.size && sameLastWrite(*now, checked);
}

bool meetsProof(const std::optional<FileIdentity>& now, const FileIdentity& expected, Proof proof) {
    if (proof == Proof::TheFile) return isSameFile(now, expected) && sameLastWrite(*now, expected);
    return isTheCheckedFile(now, expected) && now->lastWrite == expected.lastWrite;
}

Removal removeIfStill(GameFolders& fs, const Path& path, const FileIdentity& expected, FsStatus* why, Proof proof,
                      Path* keptAside) {
    FsStatus status;
    const auto held = fs.hold(path, &status);
    if (!held) {
        report(why, status);
        return status.kind == FsStatus::Kind::NotFound ? Removal::Gone : Removal::Failed;
    }
    if (!meetsProof(held->identity(&status), expected, proof)) {
        report(why, status);
        return status.ok() ? Removal::NotTheFile : Removal::Failed;
    }
    // The hold takes the name before it goes: what another program saved under it since the look
    // goes back.
    status = held->remove();
    report(why, status);
    if (!held->keptAside().empty() && keptAside) *keptAside = held->keptAside();
    if (status.ok()) return Removal::Removed;
    if (status.kind == FsStatus::Kind::NotFound) return held->keptAside().empty() ? Removal::NotTheFile : Removal::Failed;
    return Removal::Failed;
}

// ---- NamesLeft

void NamesLeft::add(const Path& path, const FileIdentity& holds, const FsStatus& why, Proof proof) {
    left_.push_back({path, holds, why, proof});
}

Removal NamesLeft::removeNoting(GameFolders& fs, Left& name) {
    Path aside;
    const Removal removal = removeIfStill(fs, name.path, name.holds, &name.why, name.proof, &aside);
    // Another program's file, taken from the name and not given back: it is told, never removed.
    if (!aside.empty() && aside != name.path) {
        aside_.push_back({aside, {}, name.why, Proof::TheFile});
        return Removal::NotTheFile;
    }
    return removal;
}

void NamesLeft::remove(GameFolders& fs, const Path& path, const FileIdentity& holds, Proof proof) {
    Left name{path, holds, {}, proof};
    if (removeNoting(fs, name) != Removal::Failed) return;
    onceMore(fs, std::move(name));
}

void NamesLeft::removeSeen(GameFolders& fs, std::unique_ptr<HeldFile> held, const FileIdentity& holds) {
    Left name{held->path(), holds, held->remove(), Proof::TheFile};
    const Path aside = held->keptAside();
    held.reset();
    if (!aside.empty() && aside != name.path) {
        aside_.push_back({aside, {}, name.why, Proof::TheFile});
        return;
    }
    if (name.why.ok() || name.why.kind == FsStatus::Kind::NotFound) return;
    onceMore(fs, std::move(name));
}

void NamesLeft::onceMore(GameFolders& fs, Left name) {
    // A scanner may hold a file just made for a moment: asked once more at once, and then at the end.
    if (removeNoting(fs, name) != Removal::Failed) return;
    left_.push_back(std::move(name));
}

void NamesLeft::tryNow(GameFolders& fs) {
    std::erase_if(left_, [&](Left& name) { return removeNoting(fs, name) != Removal::Failed; });
}

void NamesLeft::retry(GameFolders& fs, LinkObserver& observer) {
    for (Left& name : left_) {
        if (removeNoting(fs, name) == Removal::Failed) observer.onFailure({FsOp::Delete, name.path, name.why.nativeError});
    }
    left_.clear();
    for (const Left& name : aside_) {
        const FsStatus why = name.why.ok() ? FsStatus::failure(FsStatus::Kind::AlreadyExists) : name.why;
        observer.onFailure({FsOp::Rename, name.path, why.nativeError});
    }
    aside_.clear();
}

// ---- The checked replacement

namespace {

using Result = CheckedReplacement::Result;

// One replacement's state: the names it works with and what it returns, set once per ending.
struct Act {
    GameFolders& fs;
    const Path& from;            // the new file's name (a copy name only this act uses)
    const FileIdentity& placed;  // the new file as made
    const Path& to;              // the player's name
    const FileIdentity& checked;
    NamesLeft& left;
    CheckedReplacement out{};

    CheckedReplacement end(Result result, FsStatus status = {}) {
        out.result = result;
        out.status = status;
        return out;
    }
    // The new file is still under `from` and nothing else was changed.
    CheckedReplacement newFileStands(Result result, FsStatus status = {}) {
        out.fromStands = true;
        return end(result, status);
    }
    CheckedReplacement notFoundOr(const FsStatus& status) {
        return status.kind == FsStatus::Kind::NotFound ? newFileStands(Result::NotChecked)
                                                       : newFileStands(Result::Failed, status);
    }
    // A file that is not the act's own stays where it is, under `name`, and is told.
    CheckedReplacement keptAt(const Path& name, FsStatus status) {
        out.keptAside = name;
        return end(Result::Failed, status);
    }
};

// The exchange path (Linux file systems): the name holds a file at every instant, so a cut leaves
// at most the new file's own name, which the next run proves by what it holds.
//  1. `to` and `from` change places: `to` holds the new file, `from` what `to` held.
//  2. What came out is held and looked at: the checked file goes, through that hold, and the act is
//     done.
//  3. Anything else was saved under the name between the look and the exchange: the two change
//     places again, so it is back under its name.
//  4. What comes back to `from` must be the new file, unchanged since made (it stood under the
//     player's name, and may have been written to through it): then the caller takes it away.
//     Anything else stays where it is, told.
CheckedReplacement byExchange(Act& act) {
    afterTakingTheCheckedFile();
    std::unique_ptr<HeldFile> cameOut = act.fs.hold(act.from);
    const auto look = cameOut ? cameOut->identity() : std::nullopt;
    if (isTheCheckedFile(look, act.checked)) {
        act.out.linkCount = look->linkCount;  // its name moved, none added
        act.left.removeSeen(act.fs, std::move(cameOut), act.checked);
        return act.end(Result::Replaced);
    }
    cameOut.reset();
    if (FsStatus back = act.fs.exchange(act.from, act.to); !back.ok()) return act.keptAt(act.from, back);
    if (!meetsProof(act.fs.identify(act.from), act.placed, Proof::Unchanged)) {
        return act.keptAt(act.from, FsStatus::failure(FsStatus::Kind::AlreadyExists));
    }
    return act.newFileStands(Result::NotChecked);
}

// The move-aside path (NTFS, where two names cannot change places): the checked file is held, given
// a second name (the keeper) and moved aside while the new file takes its name.
//  1. The keeper: a further name of the checked file beside it, for as long as the act works.
//  2. The checked file moves aside, by its hold, to a temporary name; the hold gives back whatever
//     else the name held by then.
//  3. The new file takes the name, never over another file. Where a newer file took it meanwhile,
//     the checked file (which this act would have replaced) goes and the newer one stays.
//  4. The checked file takes the name the new one left, which tells what it stood for, and its
//     names go: the keeper first, then that one.
CheckedReplacement byMovingAside(Act& act, std::unique_ptr<HeldFile>& held) {
    GameFolders& fs = act.fs;
    const Path keeper = folderOf(act.to) + "\\" + makeKeeperName();
    if (FsStatus kept = held->linkAs(leafOf(keeper)); !kept.ok()) return act.notFoundOr(kept);
    // Windows holds the checked file without sharing deletion: its other names can be taken away only
    // once the hold has ended.
    auto drop = [&](const Path& name, const FileIdentity& expected) {
        held.reset();
        act.left.remove(fs, name, expected);
    };
    // The keeper is a further name of the held file: written to since the look (in place, by another
    // program), it still goes as that file, as long as the file keeps another name.
    auto dropKeeper = [&] {
        const auto now = held ? held->identity() : std::nullopt;
        drop(keeper, isSameFile(now, act.checked) && now->linkCount >= 2 ? *now : act.checked);
    };
    // Taken away already (a virus scanner may): the act does not go on without it. And a side that
    // acts by name made the keeper of whatever the name held at that instant.
    const auto keptFile = fs.identify(keeper);
    if (!keptFile) {
        drop(keeper, act.checked);  // where it could not be asked, it is asked again as it goes
        return act.newFileStands(Result::NotChecked);
    }
    if (!held->linksTheHeldFile() && !isTheCheckedFile(keptFile, act.checked)) {
        if (keptFile->linkCount < 2) return act.keptAt(keeper, FsStatus::failure(FsStatus::Kind::AlreadyExists));
        drop(keeper, *keptFile);
        return act.newFileStands(Result::NotChecked);
    }

    if (FsStatus moved = held->moveTo(makeTempName()); !moved.ok()) {
        if (!held->keptAside().empty()) {
            dropKeeper();
            return act.keptAt(held->keptAside(), moved);
        }
        dropKeeper();
        return act.notFoundOr(moved);
    }
    afterTakingTheCheckedFile();
    const Path aside = held->path();
    const auto look = held->identity();
    // Back under its name, never over another file; a rename refused for another reason is tried
    // once more as a further name, and the temporary one taken away.
    auto putBack = [&] {
        const FsStatus renamed = held->moveTo(leafOf(act.to));
        if (renamed.ok() || renamed.kind == FsStatus::Kind::AlreadyExists) return renamed;
        if (FsStatus linked = held->linkAs(leafOf(act.to)); !linked.ok()) return linked;
        (void)held->remove();
        return FsStatus::success();
    };
    if (!isTheCheckedFile(look, act.checked)) {
        // Written to another size since the look: it goes back as it is.
        const FsStatus back = putBack();
        dropKeeper();
        if (!back.ok()) return act.keptAt(aside, back);
        return act.newFileStands(Result::NotChecked);
    }

    if (FsStatus placedThere = fs.renameFile(act.from, act.to); !placedThere.ok()) {
        const FsStatus back = putBack();
        if (back.ok()) {
            dropKeeper();
            if (placedThere.kind == FsStatus::Kind::AlreadyExists) return act.newFileStands(Result::NotChecked);
            return act.newFileStands(Result::Failed, placedThere);
        }
        if (back.kind != FsStatus::Kind::AlreadyExists) return act.keptAt(aside, back);
        // A newer file took the name while the checked one was aside: the newer one stays, and the
        // checked one, which this act would have replaced, goes.
        if (FsStatus removed = held->remove(); !removed.ok()) act.left.add(aside, act.checked, removed);
        dropKeeper();
        return act.newFileStands(Result::NotChecked);
    }
    act.out.linkCount = look->linkCount > 0 ? look->linkCount - 1 : 0;
    // Should the work be cut short between the last two steps, what is left can be proved the
    // checked copy of the name's by the name itself.
    Path last = aside;
    if (held->moveTo(leafOf(act.from)).ok()) last = act.from;
    dropKeeper();
    drop(last, act.checked);
    return act.end(Result::Replaced);
}

}  // namespace

CheckedReplacement replaceChecked(GameFolders& fs, const Path& from, const FileIdentity& placed, const Path& to,
                                  const FileIdentity& checked, NamesLeft& left) {
    Act act{fs, from, placed, to, checked, left};
    // A file another program holds could be neither moved nor given up: no name is made for it.
    if (FsStatus free = fs.namesRemovable(to); !free.ok()) return act.notFoundOr(free);
    FsStatus why;
    std::unique_ptr<HeldFile> held = fs.hold(to, &why);
    if (!held) return act.notFoundOr(why);
    const auto now = held->identity(&why);
    if (!now) return act.notFoundOr(why);
    if (!isTheCheckedFile(now, checked)) return act.newFileStands(Result::NotChecked);
    // The refusal Windows gives a rename over a read-only file, which the engine's handling of such
    // files relies on: the steps below would not meet it.
    if (now->readOnly) return act.newFileStands(Result::Failed, FsStatus::failure(FsStatus::Kind::AccessDenied));

    const FsStatus exchanged = fs.exchange(from, to);
    if (exchanged.ok()) {
        held.reset();  // its name now holds the new file
        return byExchange(act);
    }
    if (exchanged.kind != FsStatus::Kind::NotSupported) return act.notFoundOr(exchanged);
    return byMovingAside(act, held);
}

bool removeClearingReadOnly(GameFolders& fs, const Path& path, const FileIdentity& identity, LinkObserver& observer) {
    FsStatus why;
    Path aside;
    Removal removal = removeIfStill(fs, path, identity, &why, Proof::TheFile, &aside);
    if (removal == Removal::Failed && aside.empty() && identity.readOnly) {
        const FsStatus cleared = fs.setReadOnly(path, identity, false);
        if (!cleared.ok()) observer.onFailure({FsOp::SetAttributes, path, cleared.nativeError});
        removal = removeIfStill(fs, path, identity, &why, Proof::TheFile, &aside);
        // Cleared for nothing: the file stays as it was found.
        if (removal != Removal::Removed && cleared.ok()) {
            if (FsStatus restored = fs.setReadOnly(path, identity, true); !restored.ok()) {
                observer.onFailure({FsOp::SetAttributes, path, restored.nativeError});
            }
        }
    }
    // Another program's file, found under the name at the removal and left under another: told there.
    if (!aside.empty()) observer.onFailure({FsOp::Rename, aside, why.nativeError});
    if (removal == Removal::Failed && aside.empty()) observer.onFailure({FsOp::Delete, path, why.nativeError});
    return removal == Removal::Removed;
}

SourceLink linkFromHeld(GameFolders& fs, LinkGate& gate, NamesLeft& left, HeldFile& source, const FileIdentity& sourceSeen,
                        const Path& newPath, FsStatus& why, std::optional<FileIdentity>* made) {
    why = gate.link(source, newPath);
    if (!why.ok()) {
        // The held file has no name left to link from: its name was given to another file meanwhile.
        if (why.kind == FsStatus::Kind::NotFound && source.linksTheHeldFile()) return SourceLink::SourceChanged;
        return SourceLink::Failed;
    }
    if (source.linksTheHeldFile() && !made) return SourceLink::Linked;
    const auto now = fs.identify(newPath);
    if (made) *made = now;
    if (isSameFile(now, sourceSeen)) return SourceLink::Linked;
    if (!now) {
        // What cannot be asked now is still the source's file while it says so: taken away on that
        // proof, now or at the end, and the next run makes the name again.
        left.remove(fs, newPath, sourceSeen);
        return SourceLink::SourceChanged;
    }
    // Made of another file, saved under the source's name since it was held: that file keeps the name
    // it has besides, and this one goes; a file whose only name this is by now stays.
    if (now && now->linkCount >= 2) left.remove(fs, newPath, *now);
    return SourceLink::SourceChanged;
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

// The new name is made beside the target under a copy name that tells which name and which file it
// stands for: should the act be cut short after the target was moved aside, the next run knows which
// name it stands for and can prove what it holds.
Attempt attempt(GameFolders& fs, LinkGate& gate, NamesLeft& left, HeldFile& source, const FileIdentity& sourceSeen,
                const ReplacementTarget& target) {
    // A source another program holds open (a running game, a scanner) could be linked, but the new
    // name could then be neither renamed nor removed: one failure, and no name made.
    if (FsStatus free = fs.namesRemovable(source.path()); !free.ok()) return {Outcome::Failed, FsOp::Link, source.path(), free};
    const std::string leaf = leafOf(target.file);
    Path from = target.folder + "\\" + makeCopyName(leaf, fs.nameKey(leaf), target.seen.index);
    FsStatus why;
    std::optional<FileIdentity> placed;
    SourceLink linked = linkFromHeld(fs, gate, left, source, sourceSeen, from, why, &placed);
    if (linked == SourceLink::Failed && why.kind == FsStatus::Kind::AlreadyExists && !gate.refusal()) {
        from = target.folder + "\\" + makeTempName();
        linked = linkFromHeld(fs, gate, left, source, sourceSeen, from, why, &placed);
    }
    if (linked == SourceLink::Failed) return {Outcome::Failed, FsOp::Link, from, why};
    if (linked == SourceLink::SourceChanged) return {Outcome::LeftAlone};
    // The new name must be the very file decided on, of the size the target was measured at: a source
    // written to another size since is no same-sized copy of the target.
    if (!isTheCheckedFile(placed, sourceSeen) || placed->size != target.seen.size) {
        left.remove(fs, from, *placed);
        return {Outcome::LeftAlone};
    }

    // The target may have changed since it was measured: only the same-sized separate file that was
    // seen is replaced, never another saved or written under its name meanwhile, even in the very
    // instant of the replacement.
    const CheckedReplacement replaced = replaceChecked(fs, from, *placed, target.file, target.seen, left);
    if (replaced.fromStands) left.remove(fs, from, *placed, Proof::Unchanged);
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

void replaceWithLink(GameFolders& fs, LinkGate& gate, LinkObserver& observer, NamesLeft& left, HeldFile& source,
                     FileIdentity& sourceSeen, const ReplacementTarget& target) {
    const Path& sourceFile = source.path();
    Attempt result = attempt(fs, gate, left, source, sourceSeen, target);
    // Windows refuses to replace a read-only file, to link one, and to delete any name of one (the new
    // name of a read-only source among them): clear the marks and try once more. Any other failure
    // stays a failure.
    bool sourceCleared = false, targetCleared = false;
    if (result.outcome == Outcome::Failed && (sourceSeen.readOnly || target.seen.readOnly) && !gate.refusal()) {
        if (sourceSeen.readOnly) {
            sourceCleared = fs.setReadOnly(sourceFile, sourceSeen, false).ok();
            if (sourceCleared) sourceSeen.readOnly = false;
        }
        if (target.seen.readOnly) {
            const FsStatus cleared = fs.setReadOnly(target.file, target.seen, false);
            targetCleared = cleared.ok();
            if (!targetCleared) observer.onFailure({FsOp::SetAttributes, target.file, cleared.nativeError});
        }
        // A name the first attempt could not take away while the source was read-only goes now.
        if (sourceCleared) left.tryNow(fs);
        result = attempt(fs, gate, left, source, sourceSeen, target);
    }
    if (result.outcome == Outcome::Failed) observer.onFailure({result.op, result.path, result.status.nativeError});
    if (result.outcome == Outcome::Replaced) {
        observer.onAction(RunAction::Replace, target.file, sourceSeen.size);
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
        restore(sourceFile, sourceSeen);
        sourceSeen.readOnly = true;
    }
    if (targetCleared) restore(target.file, target.seen);
}

}  // namespace tandemir
