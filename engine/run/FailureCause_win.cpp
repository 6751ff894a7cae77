/*
 * Sorts Windows error codes into causes with one switch; the cast turns the stored int back into a
 * DWORD, and unlisted codes, zero included, become Other.
 */
#include "engine/run/FailureCause.h"

#include <windows.h>

namespace tandemir {

FailureCause causeOf(int nativeError) {
    switch (static_cast<DWORD>(nativeError)) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE: return FailureCause::Held;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return FailureCause::NoRights;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return FailureCause::NoSpace;
        default: return FailureCause::Other;
    }
}

}  // namespace tandemir
