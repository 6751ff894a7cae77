/*
 * Turns what a game search returns into Russian text for display: one line for a found game, one
 * for a skipped place, and a summary of the walk. The functions share no state, so they can be
 * called in any order.
 */
#include "engine/find/FindReport.h"

#include "base/RussianNumbers.h"
#include "engine/fs/PathText.h"

namespace tandemir {

std::string foundGameDetails(const FoundGame& game) {
    std::string text = "диск " + shownPath(game.drive);
    if (game.fileSystem) text += " (" + *game.fileSystem + ")";
    if (game.steam) text += ", Steam";
    if (game.hasDownloads) text += std::string(", есть ") + kDownloadsFolder;
    // Tests presence, not value: a measured size of 0 is still shown, while an unmeasured game
    // gets no size.
    if (game.resourceBytes) text += ", ресурсы " + russianSize(*game.resourceBytes);
    return text;
}

std::string findSkipLine(const FindSkip& skipped) {
    const std::string path = shownPath(skipped.path);
    // A zero code means the system gave none, so the sentence ends without a colon.
    const std::string why = skipped.nativeError ? ": " + systemErrorText(skipped.nativeError) : "";
    switch (skipped.reason) {
        case FindSkip::Reason::SteamPathNowhere:
            return "Steam: в реестре указана папка " + path + ", которой нет";
        case FindSkip::Reason::LibraryListUnreadable:
            return "Steam: не удалось прочитать список библиотек " + path + why;
        case FindSkip::Reason::LibraryListDamaged:
            return "Steam: список библиотек " + path + " повреждён, просмотрена только папка самого Steam";
        case FindSkip::Reason::LibraryMissing: return "Библиотека Steam " + path + " недоступна";
        case FindSkip::Reason::DriveWithoutLinks:
            return "Диск " + path + " пропущен: на файловой системе " + skipped.fileSystem + " нет жёстких ссылок";
        case FindSkip::Reason::DriveUnreadable: return "Диск " + path + " не прочитан" + why;
        case FindSkip::Reason::FolderUnreadable: return "Папка " + path + " не прочитана" + why;
    }
    // Every listed reason returns above; a value outside them falls back to the bare path.
    return path;
}

std::string walkSummary(const FindResult& result, const FindOptions& options) {
    // The cast drops fractions: a limit of 1500 ms is shown as 1.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(options.walkTimeLimit).count();
    std::string text = "Просмотрено папок: " + groupedDigits(result.foldersLooked) + " (до " +
                       std::to_string(options.walkDepth) + " уровней от корня диска, не дольше " +
                       std::to_string(seconds) + " с)";
    // Both flags can be set, when the walk times out and a stop arrives during measuring; only the
    // stop is then told.
    if (result.stopped) text += "; поиск остановлен";
    else if (result.walkTimedOut) text += "; обход остановлен по времени, более глубокие папки не просмотрены";
    return text;
}

}  // namespace tandemir
