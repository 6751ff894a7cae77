#pragma once
// The causes of a failed operation that the player can remove, sorted from this platform's codes:
// each is told with what to do about it.
namespace tandemir {

enum class FailureCause {
    Other,     // told as the operation that failed and the system's text
    Held,      // another program has the file open without sharing it
    NoRights,  // this process may not change the file or folder
    NoSpace,   // the volume is full
};

FailureCause causeOf(int nativeError);

}  // namespace tandemir
