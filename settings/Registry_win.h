#pragma once
// The real registry behind the store, with the key's place made a parameter so that tests can use
// a private key of their own.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"

namespace tandemir::settings {

// Every key is opened in the 32-bit view, so that a 64-bit build shares the settings the 32-bit
// releases stored (under WOW6432Node on 64-bit Windows), and with full access, because the store
// writes back into the same open key at exit.
inline constexpr REGSAM kSettingsKeyAccess = KEY_ALL_ACCESS | KEY_WOW64_32KEY;

struct KeyLocation {
    HKEY root = nullptr;  // not owned
    std::wstring path;
};

// "SOFTWARE\Тандемир" under the local machine, then the same under the current user: without
// administrator rights the first is refused full access, and the program would store nothing.
std::vector<KeyLocation> programKeyLocations();

// Opens, creating if missing, the first of the locations that opens with kSettingsKeyAccess.
std::unique_ptr<RegistryAccess> makeWindowsRegistryAccess(std::vector<KeyLocation> locations);

}  // namespace tandemir::settings
