#include "base/RegistryText_win.h"

namespace tandemir {

std::optional<std::wstring> readRegistryString(HKEY key, const std::wstring& name) {
    std::wstring buffer;
    // The value may grow between asking its size and reading it: ask again until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = REG_NONE;
        DWORD size = 0;
        LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
        // One spare character, so an odd byte count or a missing terminator still ends in zero.
        buffer.assign(size / sizeof(wchar_t) + 2, L'\0');
        DWORD capacity = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
        status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                    &capacity);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
        return std::wstring(buffer.c_str());
    }
    return std::nullopt;
}

}  // namespace tandemir
