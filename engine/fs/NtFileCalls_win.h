#pragma once
// The native calls of ntdll that act relative to an open folder: an open or a creation by one name
// inside it (OBJECT_ATTRIBUTES.RootDirectory), a further name or a new name given to an open file
// in it (FileLinkInformation, FileRenameInformation), and the deletion of an open file
// (FileDispositionInformation). Win32 has no such calls; ntdll is Windows' own, so the program
// stays one static exe.
#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UniqueHandle_win.h"

namespace tandemir::nt {

constexpr auto kFileRenameInformation = static_cast<FILE_INFORMATION_CLASS>(10);
constexpr auto kFileLinkInformation = static_cast<FILE_INFORMATION_CLASS>(11);
constexpr auto kFileDispositionInformation = static_cast<FILE_INFORMATION_CLASS>(13);

// The Win32 code of a native status, as the Win32 call doing the same would have set it.
inline DWORD win32Code(NTSTATUS status) { return ::RtlNtStatusToDosError(status); }

// Opens or creates `name` (one component) inside the open folder `folder`, or, with a null folder,
// the NT path `name` ("\??\C:\..."). Every sharing mode unless told, synchronous I/O, and no link
// followed at the name (FILE_OPEN_REPARSE_POINT). Letter case is ignored, as by the Win32 calls.
inline NTSTATUS openAt(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG disposition, ULONG options,
                       UniqueFile& out, ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) {
    UNICODE_STRING text;
    text.Buffer = const_cast<PWSTR>(name.data());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(WCHAR));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = ::NtCreateFile(
        &handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
        share, disposition,
        options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    out.reset(NT_SUCCESS(status) ? handle : INVALID_HANDLE_VALUE);
    return status;
}

// Gives the open `file` the name `name` inside the open folder `folder` (or the NT path `name` with
// a null folder): a further name (`link`) or its new one (a rename).
inline NTSTATUS nameAt(HANDLE file, HANDLE folder, std::wstring_view name, bool link, bool replaceExisting) {
    // FILE_LINK_INFORMATION and FILE_RENAME_INFORMATION share this layout.
    struct Head {
        BOOLEAN replaceIfExists;
        HANDLE rootDirectory;
        ULONG fileNameLength;
    };
    constexpr std::size_t kNameAt = offsetof(Head, fileNameLength) + sizeof(ULONG);
    std::vector<std::uint64_t> buffer((kNameAt + name.size() * sizeof(WCHAR) + sizeof(WCHAR)) / 8 + 1);
    auto* head = reinterpret_cast<Head*>(buffer.data());
    head->replaceIfExists = replaceExisting ? TRUE : FALSE;
    head->rootDirectory = folder;
    head->fileNameLength = static_cast<ULONG>(name.size() * sizeof(WCHAR));
    std::memcpy(reinterpret_cast<std::byte*>(buffer.data()) + kNameAt, name.data(), name.size() * sizeof(WCHAR));
    IO_STATUS_BLOCK io{};
    return ::NtSetInformationFile(file, &io, buffer.data(), static_cast<ULONG>(buffer.size() * 8),
                                  link ? kFileLinkInformation : kFileRenameInformation);
}

// Marks the open `file` (opened with DELETE) to go when its last handle closes.
inline NTSTATUS markForDeletion(HANDLE file) {
    BOOLEAN deleteFile = TRUE;
    IO_STATUS_BLOCK io{};
    return ::NtSetInformationFile(file, &io, &deleteFile, sizeof deleteFile, kFileDispositionInformation);
}

// The index of the open `file`: what its folder's listing shows as the entry's FileId.
inline std::optional<std::uint64_t> indexOf(HANDLE file) {
    FILE_INTERNAL_INFORMATION info{};
    IO_STATUS_BLOCK io{};
    if (!NT_SUCCESS(::NtQueryInformationFile(file, &io, &info, sizeof info, FileInternalInformation))) return std::nullopt;
    return static_cast<std::uint64_t>(info.IndexNumber.QuadPart);
}

// The NT form of a \\?\ path: "\\?\C:\x" -> "\??\C:\x".
inline std::wstring ntPathOf(std::wstring longPath) {
    if (longPath.starts_with(LR"(\\?\)")) longPath[1] = L'?', longPath[2] = L'?';
    return longPath;
}

}  // namespace tandemir::nt
