#include "engine/link/Replacement.h"

#include "engine/link/NameRules.h"

namespace tandemir {

const Path& TemporaryName::fresh(const Path& folder) {
    path_ = folder + "\\" + makeTempName();
    return path_;
}

bool TemporaryName::tryRemove() {
    if (path_.empty()) return true;
    if (!fs_.removeFile(path_).ok()) return false;
    path_.clear();
    return true;
}

void TemporaryName::remove() {
    if (path_.empty()) return;
    if (FsStatus removed = fs_.removeFile(path_); !removed.ok() && removed.kind != FsStatus::Kind::NotFound) {
        observer_.onFailure({FsOp::Delete, path_, removed.nativeError});
    }
    path_.clear();
}

namespace {

enum class Outcome { Replaced, LeftAlone, Failed };
struct Attempt {
    Outcome outcome;
    FsOp op = FsOp::Link;
    Path path = {};
    FsStatus status = {};
};

Attempt attempt(FileSystem& fs, LinkGate& gate, LinkObserver& observer, TemporaryName& temp,
                const FileIdentity& source, const Path& sourceFile, const ReplacementTarget& target,
                bool sourceMustBeSeen) {
    // A source another program holds open (a running game, a scanner) could be linked, but the
    // temporary name could then be neither renamed nor removed: one failure, and no name made.
    if (FsStatus free = fs.namesRemovable(sourceFile); !free.ok()) return {Outcome::Failed, FsOp::Link, sourceFile, free};
    const Path& tempFile = temp.fresh(target.folder);
    if (FsStatus linked = gate.link(tempFile, sourceFile); !linked.ok()) {
        temp.release();  // never made
        return {Outcome::Failed, FsOp::Link, tempFile, linked};
    }
    // With the guard, the bytes linked must be the bytes compared: the source too must still be the
    // file that was read, not one saved under its name meanwhile.
    if (sourceMustBeSeen) {
        if (auto linkedTo = fs.identify(tempFile); !linkedTo || !linkedTo->sameFileAs(source)) {
            temp.tryRemove();
            return {Outcome::LeftAlone};
        }
    }

    // The target may have changed since it was measured: only the same-sized separate file that was
    // seen is replaced, never another saved or written under its name meanwhile, even in the very
    // instant of the replacement.
    const CheckedReplacement replaced = fs.replaceChecked(tempFile, target.file, target.seen);
    // A name the act could not remove gets a second try (a scanner may have held it for a moment),
    // and a failure told if it stays.
    for (const Path& name : replaced.notRemoved) {
        if (FsStatus removed = fs.removeFile(name); !removed.ok() && removed.kind != FsStatus::Kind::NotFound) {
            observer.onFailure({FsOp::Delete, name, removed.nativeError});
        }
    }
    switch (replaced.result) {
        case CheckedReplacement::Result::NotChecked:
            temp.tryRemove();
            return {Outcome::LeftAlone};
        case CheckedReplacement::Result::Failed:
            // A file that came out of an exchange and could not go back is held under the
            // temporary name now: it is not ours to remove.
            if (replaced.notPutBack == tempFile) temp.release();
            else temp.tryRemove();
            // Where the file moved aside could not go back, the name it is held under is the news.
            return {Outcome::Failed, FsOp::Rename, replaced.notPutBack.empty() ? target.file : replaced.notPutBack,
                    replaced.status};
        case CheckedReplacement::Result::Replaced: break;
    }
    temp.release();
    observer.onAction(RunAction::Replace, target.file, source.size);
    if (replaced.linkCount == 1) observer.onReclaimed(target.seen.size);
    return {Outcome::Replaced};
}

}  // namespace

void replaceWithLink(FileSystem& fs, LinkGate& gate, LinkObserver& observer, FileIdentity& source,
                     const Path& sourceFile, const ReplacementTarget& target, bool sourceMustBeSeen) {
    TemporaryName temp(fs, observer);
    Attempt result = attempt(fs, gate, observer, temp, source, sourceFile, target, sourceMustBeSeen);
    // Windows refuses to replace a read-only file, to link one, and to delete any name of one (a
    // temporary name of a read-only source among them): clear the bits and try once more. Any other
    // failure stays a failure.
    bool sourceCleared = false, targetCleared = false;
    if (result.outcome == Outcome::Failed && (source.readOnly || target.seen.readOnly) && !gate.refusal()) {
        if (source.readOnly) {
            sourceCleared = fs.clearReadOnly(sourceFile, source).ok();
            if (sourceCleared) source.readOnly = false;
        }
        if (target.seen.readOnly) {
            FsStatus cleared = fs.clearReadOnly(target.file, target.seen);
            targetCleared = cleared.ok();
            if (!targetCleared) observer.onFailure({FsOp::SetAttributes, target.file, cleared.nativeError});
        }
        temp.remove();
        result = attempt(fs, gate, observer, temp, source, sourceFile, target, sourceMustBeSeen);
    }
    if (result.outcome == Outcome::Failed) observer.onFailure({result.op, result.path, result.status.nativeError});
    if (result.outcome == Outcome::Replaced) return;
    // The marks were cleared for nothing: put them back on the files that were checked, once the
    // temporary name (which Windows cannot delete while its file is read-only) is gone.
    temp.remove();
    auto restore = [&](const Path& path, const FileIdentity& checked) {
        auto now = fs.identify(path);
        if (!now || !now->sameFileAs(checked)) return;
        if (FsStatus restored = fs.restoreReadOnly(path, checked); !restored.ok()) {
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
