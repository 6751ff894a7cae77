#include "Replacement.h"

#include "NameRules.h"
#include "TargetRule.h"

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

    // The target may have changed since it was measured; only the same-sized separate file that was
    // seen is replaced, not another put under its name meanwhile.
    FsStatus why;
    auto now = fs.identify(target.file, &why);
    if (!now || decideTarget(NameFacts::of(source), NameFacts::of(*now)) != TargetAction::Replace ||
        !now->sameFileAs(target.seen)) {
        temp.tryRemove();
        if (!now && why.kind != FsStatus::Kind::NotFound) return {Outcome::Failed, FsOp::Identify, target.file, why};
        return {Outcome::LeftAlone};
    }
    if (FsStatus renamed = fs.replaceFile(tempFile, target.file); !renamed.ok()) {
        temp.tryRemove();
        return {Outcome::Failed, FsOp::Rename, target.file, renamed};
    }
    // POSIX renames one name of a file over another name of the same file by doing nothing; that
    // happens when another run made the target a name of the source meanwhile. The temporary name
    // must go all the same, and the replacement was not ours.
    if (auto left = fs.identify(tempFile); left && !left->isDirectory && !left->isLink) {
        temp.remove();
        return {Outcome::LeftAlone};
    }
    temp.release();
    observer.onAction(RunAction::Replace, target.file, source.size);
    if (now->linkCount == 1) observer.onReclaimed(now->size);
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
