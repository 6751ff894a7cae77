/*
 * Sorts errno values into causes with one switch; a read-only file system counts as missing
 * rights, and unlisted codes, zero included, become Other.
 */
#include "engine/run/FailureCause.h"

#include <cerrno>

namespace tandemir {

FailureCause causeOf(int nativeError) {
    switch (nativeError) {
        case EBUSY:
        case ETXTBSY: return FailureCause::Held;
        case EACCES:
        case EPERM:
        case EROFS: return FailureCause::NoRights;
        case ENOSPC:
        case EDQUOT: return FailureCause::NoSpace;
        default: return FailureCause::Other;
    }
}

}  // namespace tandemir
