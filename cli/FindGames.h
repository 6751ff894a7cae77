#pragma once
// --find-games: the player's game folders found and listed; nothing is changed.
#include <string>

#include "Arguments.h"
#include "Cli.h"
#include "engine/find/GameFinder.h"

namespace tandemir::cli {

int runFindGames(const Arguments& parsed, CliEnvironment& env);

// The texts, for the tests as well.
std::string findGamesText(const FindResult& result, const FindOptions& options);
std::string findGamesJson(const FindResult& result, const FindOptions& options);

}  // namespace tandemir::cli
