#pragma once
// The command line that hands the window's slots and option to a copy of the program started as
// administrator: that copy may read another registry view (the local machine's key, which the first
// copy could not write), and must open with what the player chose, not with what that view holds.
#include <optional>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"

namespace tandemir::ui {

// "--slot 1 on "D:\Games\cs" ... --slot 9 off "не выбрана" --delete-ztmp off --verify-content off
// --with-downloads off", each argument quoted
// so that CommandLineToArgvW gives it back unchanged.
std::wstring restartArguments(const settings::Settings& settings);

// The settings a command line of restartArguments' form gives; none for any other command line
// (the arguments after the program's own name).
std::optional<settings::Settings> settingsFromArguments(const std::vector<std::wstring>& arguments);

}  // namespace tandemir::ui
