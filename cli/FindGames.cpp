/*
 * Searches for game folders and prints what was found as Russian text or as JSON. runFindGames
 * turns the folder arguments into walk roots, picks a registry reader and runs the search, while a
 * WalkLine shows the count of folders on stderr. The one FindResult then goes to findGamesText or
 * findGamesJson, and the report is printed in one piece after the walk has ended.
 */
#include "FindGames.h"

#include "JsonReport.h"
#include "base/RussianNumbers.h"
#include "engine/find/FindReport.h"
#include "engine/fs/PathText.h"

namespace tandemir::cli {
namespace {

// These names go into the JSON as "reason", so a changed spelling changes what its readers get.
// The switch has no default, which lets a compiler warn when a new Reason has no case.
const char* skipReasonName(FindSkip::Reason reason) {
    switch (reason) {
        case FindSkip::Reason::SteamPathNowhere: return "steam-path-nowhere";
        case FindSkip::Reason::LibraryListUnreadable: return "library-list-unreadable";
        case FindSkip::Reason::LibraryListDamaged: return "library-list-damaged";
        case FindSkip::Reason::LibraryMissing: return "library-missing";
        case FindSkip::Reason::DriveWithoutLinks: return "drive-without-links";
        case FindSkip::Reason::DriveUnreadable: return "drive-unreadable";
        case FindSkip::Reason::FolderUnreadable: return "folder-unreadable";
    }
    return "?";
}

// JSON needs the words; std::to_string would give 1 or 0.
std::string boolean(bool value) { return value ? "true" : "false"; }

// One line on stderr, redrawn where a person watches, so a long walk is seen to go on.
class WalkLine final : public FindProgress {
public:
    explicit WalkLine(Console& console) : console_(console), draw_(console.errIsTerminal()) {}
    ~WalkLine() override {
        // Ends the redrawn line, so that later output starts on its own line; nothing is printed
        // if no line was drawn.
        if (drawn_) console_.err("\n");
    }
    void onWalk(std::uint64_t foldersLooked, const Path&) override {
        if (!draw_) return;
        // The '\r' returns to the start of the line. Without escapes nothing is erased, and the
        // new text covers the old as long as it is not shorter.
        const std::string line = "\rПоиск игр: просмотрено папок " + groupedDigits(foldersLooked);
        console_.err(console_.errTakesEscapes() ? line + "\x1b[K" : line);
        drawn_ = true;
    }

private:
    Console& console_;
    bool draw_;
    bool drawn_ = false;
};

}  // namespace

std::string findGamesText(const FindResult& result, const FindOptions& options) {
    std::string text = "Найдено игр: " + groupedDigits(result.games.size()) + "\n";
    bool steamDownloads = false;
    for (std::size_t i = 0; i < result.games.size(); ++i) {
        const FoundGame& game = result.games[i];
        text += "  " + std::to_string(i + 1) + ". " + shownPath(game.folder) + "\n     " + foundGameDetails(game) + "\n";
        // Both must hold for the same game: a Steam copy without downloads beside another game
        // that has them does not bring up the hint.
        steamDownloads = steamDownloads || (game.steam && game.hasDownloads);
    }
    if (!result.steamKnown) text += "Steam в реестре не найден.\n";
    text += walkSummary(result, options) + "\n";
    if (result.skippedCount != 0) {
        text += "Пропущено: " + groupedDigits(result.skippedCount) + "\n";
        for (const auto& skipped : result.skipped) text += "  " + findSkipLine(skipped) + "\n";
        // skippedCount is the total, while the list may hold fewer: a count of 25 with 20 listed
        // prints 5 more. The test also keeps the subtraction above zero.
        if (result.skippedCount > result.skipped.size()) {
            text += "  …и ещё " + groupedDigits(result.skippedCount - result.skipped.size()) + "\n";
        }
    }
    if (steamDownloads) {
        text += "В копии Steam есть загруженное с серверов (cstrike_downloads): чтобы оно попало в другие "
                "игры, запустите синхронизацию с --with-downloads.\n";
    }
    return text + "Ничего не изменено.\n";
}

std::string findGamesJson(const FindResult& result, const FindOptions& options) {
    std::string out = "{\"games\":[";
    for (std::size_t i = 0; i < result.games.size(); ++i) {
        const FoundGame& game = result.games[i];
        // The comma goes before every entry but the first, so none trails. An unknown fileSystem
        // or resourceBytes is written as null, which keeps an unknown size apart from a size of 0.
        out += std::string(i ? "," : "") + "\n{\"folder\":" + jsonString(game.folder) +
               ",\"drive\":" + jsonString(game.drive) +
               ",\"fileSystem\":" + (game.fileSystem ? jsonString(*game.fileSystem) : "null") +
               ",\"steam\":" + boolean(game.steam) + ",\"downloads\":" + boolean(game.hasDownloads) +
               ",\"resourceBytes\":" + (game.resourceBytes ? std::to_string(*game.resourceBytes) : "null") + "}";
    }
    // With no games the line break is left out and the list reads []. The time limit is cut to
    // whole seconds, so 1500 ms would be written as 1.
    out += std::string(result.games.empty() ? "" : "\n") + "],\"steam\":" + boolean(result.steamKnown) +
           ",\"foldersLooked\":" + std::to_string(result.foldersLooked) +
           ",\"walkDepth\":" + std::to_string(options.walkDepth) + ",\"walkTimeLimitSeconds\":" +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(options.walkTimeLimit).count()) +
           ",\"walkTimedOut\":" + boolean(result.walkTimedOut) + ",\"stopped\":" + boolean(result.stopped) +
           ",\"skipped\":[";
    for (std::size_t i = 0; i < result.skipped.size(); ++i) {
        const FindSkip& skipped = result.skipped[i];
        // The reason is a fixed plain name and needs no escaping; the path and the message go
        // through jsonString.
        out += std::string(i ? "," : "") + "\n{\"reason\":\"" + skipReasonName(skipped.reason) +
               "\",\"path\":" + jsonString(skipped.path) + ",\"code\":" + std::to_string(skipped.nativeError) +
               ",\"message\":" + jsonString(findSkipLine(skipped)) + "}";
    }
    return out + (result.skipped.empty() ? "" : "\n") + "],\"skippedCount\":" + std::to_string(result.skippedCount) +
           "}\n";
}

int runFindGames(const Arguments& parsed, CliEnvironment& env) {
    FindOptions options;
    for (const auto& folder : parsed.folders) {
        const std::string absolute = env.absolute(folder);
        // A folder that cannot be resolved is still passed on in its absolute form, not dropped
        // here.
        options.walkRoots.push_back(env.fs.resolveFolder(absolute).value_or(absolute));
    }
    // Declared outside the if because registry is a plain pointer: the reader made there has to
    // live until the search is over.
    std::unique_ptr<RegistryReader> platformRegistry;
    RegistryReader* registry = env.registry;
    if (!registry) {
        platformRegistry = makePlatformRegistryReader();
        registry = platformRegistry.get();
    }
    FindResult result;
    {
        // The braces end WalkLine's life before the report is printed, so its closing line break
        // comes first where stdout and stderr share a terminal.
        WalkLine progress(env.console);
        result = findGames(env.fs, *registry, options, progress);
    }
    env.console.out(parsed.json ? findGamesJson(result, options) : findGamesText(result, options));
    // Finding no games, or skipping some folders, still counts as a completed run.
    return kExitCompleted;
}

}  // namespace tandemir::cli
