#pragma once
// The Win32 kinds of UniqueHandle: kernel, find, registry and GDI handles, and memory the system
// allocated for the caller. File and find handles are invalid at INVALID_HANDLE_VALUE, everything
// else at null. Mixing them up is how a wrapper ends up closing handle 0 or leaking -1, so the kind
// is part of the type.
#include <windows.h>
#include <objbase.h>

#include "base/UniqueHandle.h"

namespace tandemir {

struct FileHandleTraits {
    using type = HANDLE;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { ::CloseHandle(h); }
};

struct FindHandleTraits {
    using type = HANDLE;
    static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(type h) noexcept { ::FindClose(h); }
};

// Threads, events, processes: CreateThread and friends report failure as null.
struct NullHandleTraits {
    using type = HANDLE;
    static type invalid() noexcept { return nullptr; }
    static void close(type h) noexcept { ::CloseHandle(h); }
};

// Never wrap a predefined root such as HKEY_LOCAL_MACHINE: only keys this program opened.
struct RegKeyTraits {
    using type = HKEY;
    static type invalid() noexcept { return nullptr; }
    static void close(type h) noexcept { ::RegCloseKey(h); }
};

struct FontTraits {
    using type = HFONT;
    static type invalid() noexcept { return nullptr; }
    static void close(type h) noexcept { ::DeleteObject(h); }
};

// Memory the system allocated with LocalAlloc for the caller, such as CommandLineToArgvW's array.
template <typename T>
struct LocalMemoryTraits {
    using type = T*;
    static type invalid() noexcept { return nullptr; }
    static void close(type p) noexcept { ::LocalFree(p); }
};

// A string COM allocated for the caller, such as IShellItem::GetDisplayName's path.
struct CoTaskStringTraits {
    using type = PWSTR;
    static type invalid() noexcept { return nullptr; }
    static void close(type p) noexcept { ::CoTaskMemFree(p); }
};

using UniqueFile = UniqueHandle<FileHandleTraits>;
using UniqueFind = UniqueHandle<FindHandleTraits>;
using UniqueKernelHandle = UniqueHandle<NullHandleTraits>;
using UniqueThread = UniqueHandle<NullHandleTraits>;
using UniqueRegKey = UniqueHandle<RegKeyTraits>;
using UniqueFont = UniqueHandle<FontTraits>;
template <typename T>
using UniqueLocalMemory = UniqueHandle<LocalMemoryTraits<T>>;
using UniqueCoTaskString = UniqueHandle<CoTaskStringTraits>;

}  // namespace tandemir
