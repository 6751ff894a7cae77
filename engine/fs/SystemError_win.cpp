// GetLastError() codes, sorted into the kinds of failure the engine tells apart.
#include <windows.h>

#include "engine/fs/FileSystem.h"
#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"

namespace tandemir {
namespace {

constexpr NativeErrorCode kCodes[] = {
    // A missing parent folder is what a made-up "not found" stands for most often.
    {FsStatus::Kind::NotFound, ERROR_PATH_NOT_FOUND},
    {FsStatus::Kind::NotFound, ERROR_FILE_NOT_FOUND},
    {FsStatus::Kind::NotFound, ERROR_INVALID_DRIVE},
    {FsStatus::Kind::AlreadyExists, ERROR_ALREADY_EXISTS},
    {FsStatus::Kind::AlreadyExists, ERROR_FILE_EXISTS},
    {FsStatus::Kind::AccessDenied, ERROR_ACCESS_DENIED},
    {FsStatus::Kind::NotSameDevice, ERROR_NOT_SAME_DEVICE},
    {FsStatus::Kind::NotSupported, ERROR_NOT_SUPPORTED},
    {FsStatus::Kind::NotSupported, ERROR_INVALID_FUNCTION},  // what FAT answers to CreateHardLinkW
    {FsStatus::Kind::TooManyLinks, ERROR_TOO_MANY_LINKS},
    // A folder another run holds: its named mutex exists already. ERROR_ALREADY_EXISTS itself means
    // a name is taken, so this code stands in with a text that says what happened.
    {FsStatus::Kind::InUse, ERROR_LOCK_VIOLATION},
    {FsStatus::Kind::Other, ERROR_IO_DEVICE},  // last: what an unknown kind is reported as
};

}  // namespace

std::span<const NativeErrorCode> nativeErrorCodes() { return kCodes; }

std::string systemErrorText(int nativeError) {
    UniqueLocalMemory<WCHAR> text;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(nativeError), 0, reinterpret_cast<LPWSTR>(text.put()), 0, nullptr);
    if (length == 0 || !text) return "код " + std::to_string(nativeError);
    std::wstring_view message(text.get(), length);
    // The system's texts end in a full stop and a line break; ours go on after them.
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' || message.back() == L'.'))
        message.remove_suffix(1);
    return narrow(message);
}

}  // namespace tandemir
