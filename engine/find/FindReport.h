#pragma once
// What a search for games found and skipped, in the words both front ends show.
#include <string>

#include "engine/find/GameFinder.h"

namespace tandemir {

// "диск D:\ (NTFS), Steam, есть cstrike_downloads, ресурсы 812,4 МБ"
std::string foundGameDetails(const FoundGame& game);

// "Библиотека Steam D:\SteamLibrary недоступна", each reason in a sentence of its own.
std::string findSkipLine(const FindSkip& skipped);

// "Просмотрено папок: 12 345 (до 4 уровней от корня диска, не дольше 30 с)", then, where the walk
// was cut, why.
std::string walkSummary(const FindResult& result, const FindOptions& options);

}  // namespace tandemir
