// errno values, sorted into the kinds of failure the engine tells apart.
#include <cerrno>
#include <cstring>

#include "engine/fs/FileSystem.h"

namespace tandemir {
namespace {

constexpr NativeErrorCode kCodes[] = {
    {FsStatus::Kind::NotFound, ENOENT},
    {FsStatus::Kind::NotFound, ENOTDIR},  // a part of the path is a file
    {FsStatus::Kind::AlreadyExists, EEXIST},
    {FsStatus::Kind::AccessDenied, EACCES},
    {FsStatus::Kind::AccessDenied, EPERM},
    {FsStatus::Kind::NotSameDevice, EXDEV},
    {FsStatus::Kind::NotSupported, EOPNOTSUPP},
    {FsStatus::Kind::TooManyLinks, EMLINK},
    {FsStatus::Kind::InUse, EWOULDBLOCK},  // flock(LOCK_NB) on a folder another run holds
    {FsStatus::Kind::Other, EIO},  // last: what an unknown kind is reported as
};

}  // namespace

std::span<const NativeErrorCode> nativeErrorCodes() { return kCodes; }

std::string systemErrorText(int nativeError) {
    char buffer[256] = {};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(nativeError, buffer, sizeof buffer);
    return text ? text : buffer;
}

}  // namespace tandemir
