#include "engine/link/LinkGate.h"

namespace tandemir {

FsStatus LinkGate::link(const Path& newPath, const Path& existing) {
    FsStatus status = fs_.createHardLink(newPath, existing);
    if (!tried_) {
        tried_ = true;
        const bool cannotLinkHere =
            status.kind == FsStatus::Kind::NotSameDevice || status.kind == FsStatus::Kind::NotSupported;
        if (cannotLinkHere) refusal_ = Refusal{newPath, status};
    }
    return status;
}

}  // namespace tandemir
