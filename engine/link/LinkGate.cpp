/*
 * Hands every link's status back unchanged; just the first call, whether it succeeds or fails,
 * decides if a refusal is recorded.
 */
#include "engine/link/LinkGate.h"

namespace tandemir {

FsStatus LinkGate::link(HeldFile& existing, const Path& newPath) {
    FsStatus status = existing.linkAt(newPath);
    if (!tried_) {
        tried_ = true;
        const bool cannotLinkHere =
            status.kind == FsStatus::Kind::NotSameDevice || status.kind == FsStatus::Kind::NotSupported;
        if (cannotLinkHere) refusal_ = Refusal{newPath, status};
    }
    return status;
}

}  // namespace tandemir
