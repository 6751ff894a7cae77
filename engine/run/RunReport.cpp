/*
 * Turns the counts, failures and name changes of a run into Russian text. completionMessage joins
 * the done word, whatTheRunDid and failureSummary; failureSummary puts a heading over failureList,
 * which builds each entry with failureLine. changeLine stands apart and words a single name for a
 * list. The action words sit in kActionWords, indexed by RunAction, so its rows must keep the
 * enum's order. The functions only read what they are given and return new strings.
 */
#include "engine/run/RunReport.h"

#include <array>

#include "base/RussianNumbers.h"
#include "engine/fs/PathText.h"
#include "engine/run/FailureCause.h"

namespace tandemir {


// The switch has no default, so a compiler that checks enum switches can point out a new FsOp
// without words. The return after it serves a value outside the enum.
std::string_view fsOpRussianName(FsOp op) {
    switch (op) {
        case FsOp::List: return "чтение папки";
        case FsOp::Identify: return "проверка файла";
        case FsOp::Delete: return "удаление";
        case FsOp::SetAttributes: return "смена атрибутов";
        case FsOp::CreateFolder: return "создание папки";
        case FsOp::Link: return "создание ссылки";
        case FsOp::Rename: return "переименование";
        case FsOp::VolumeQuery: return "проверка раздела";
        case FsOp::Read: return "чтение файла";
        case FsOp::Write: return "запись файла";
    }
    return "операция";
}

namespace {

// Each action in words: its line in the completion message (the count, then the words agreeing with
// it), the same in the words of a plan, and its line in a list of names.
struct ActionWords {
    RunAction action;
    // The forms go with 1, 2 and 5 in that order: "1 ссылка создана", "2 ссылки созданы", "5
    // ссылок создано". The verb is part of each form because it changes with the number too.
    RussianForms done;
    RussianForms planned;
    std::string_view listLabel;  // "ссылка": a list's line starts with it
};
// A new action needs a row here at the same place as in the enum, and a larger array size.
constexpr std::array<ActionWords, 11> kActionWords{{
    {RunAction::Link,
     {"ссылка создана", "ссылки созданы", "ссылок создано"},
     {"ссылка будет создана", "ссылки будут созданы", "ссылок будет создано"},
     "ссылка"},
    {RunAction::Replace,
     {"копия заменена ссылкой", "копии заменены ссылками", "копий заменено ссылками"},
     {"копия будет заменена ссылкой", "копии будут заменены ссылками", "копий будет заменено ссылками"},
     "замена копии ссылкой"},
    {RunAction::KeepOtherSize,
     {"одноимённый файл другого размера оставлен как есть", "одноимённых файла другого размера оставлены как есть",
      "одноимённых файлов другого размера оставлено как есть"},
     {"одноимённый файл другого размера останется как есть", "одноимённых файла другого размера останутся как есть",
      "одноимённых файлов другого размера останется как есть"},
     "оставлен (другой размер)"},
    {RunAction::KeepOtherContent,
     {"одноимённый файл с другим содержимым оставлен как есть",
      "одноимённых файла с другим содержимым оставлены как есть",
      "одноимённых файлов с другим содержимым оставлено как есть"},
     {"одноимённый файл с другим содержимым останется как есть",
      "одноимённых файла с другим содержимым останутся как есть",
      "одноимённых файлов с другим содержимым останется как есть"},
     "оставлен (иное содержимое)"},
    {RunAction::DeleteZtmp,
     {"файл .ztmp удалён", "файла .ztmp удалены", "файлов .ztmp удалено"},
     {"файл .ztmp будет удалён", "файла .ztmp будут удалены", "файлов .ztmp будет удалено"},
     "удаление .ztmp"},
    {RunAction::CreateFolder,
     {"папка создана", "папки созданы", "папок создано"},
     {"папка будет создана", "папки будут созданы", "папок будет создано"},
     "новая папка"},
    {RunAction::RemoveStray,
     {"временное имя прошлого запуска убрано", "временных имени прошлого запуска убраны",
      "временных имён прошлого запуска убрано"},
     {"временное имя прошлого запуска будет убрано", "временных имени прошлого запуска будут убраны",
      "временных имён прошлого запуска будет убрано"},
     "удаление временного имени"},
    {RunAction::SkipTooDeep,
     {"слишком глубокая папка пропущена", "слишком глубокие папки пропущены", "слишком глубоких папок пропущено"},
     {"слишком глубокая папка будет пропущена", "слишком глубокие папки будут пропущены",
      "слишком глубоких папок будет пропущено"},
     "слишком глубоко, пропущена"},
    {RunAction::SkipLink,
     {"символьная ссылка пропущена", "символьные ссылки пропущены", "символьных ссылок пропущено"},
     {"символьная ссылка будет пропущена", "символьные ссылки будут пропущены", "символьных ссылок будет пропущено"},
     "символьная ссылка, пропущена"},
    {RunAction::SkipName,
     {"недопустимое имя пропущено", "недопустимых имени пропущены", "недопустимых имён пропущено"},
     {"недопустимое имя будет пропущено", "недопустимых имени будут пропущены", "недопустимых имён будет пропущено"},
     "недопустимое имя, пропущено"},
    {RunAction::KeepLeftover,
     {"файл с временным именем Тандемира оставлен как есть", "файла с временным именем Тандемира оставлены как есть",
      "файлов с временным именем Тандемира оставлено как есть"},
     {"файл с временным именем Тандемира останется как есть", "файла с временным именем Тандемира останутся как есть",
      "файлов с временным именем Тандемира останется как есть"},
     "временное имя, оставлено"},
}};
static_assert(rowsFollowActionOrder(kActionWords), "kActionWords must list the actions in the enum's order");

// The plain index is right only because of the assertion above; action must be one of the enum's
// values.
const ActionWords& wordsOf(RunAction action) { return kActionWords[static_cast<std::size_t>(action)]; }

// How many differing pairs the completion message names.
constexpr std::size_t kPairsInMessage = kFailuresInMessage;

// In the genitive, to follow "файл из".
std::string slotNumber(int slot) { return "папки №" + std::to_string(slot); }

}  // namespace

std::string whatTheRunDid(const RunCounts& counts, Tense tense) {
    const bool done = tense == Tense::Done;
    std::string text;
    for (const auto& row : kActionWords) {
        // Actions that did not happen get no line, whatever their shownWhenNone says.
        if (counts[row.action] == 0) continue;
        text += counted(counts[row.action], done ? row.done : row.planned) + "\n";
    }
    // A share of the links and replacements counted above, not a further number to add to them.
    if (counts.linksFromDownloads != 0) {
        text += "Из них из загруженного с серверов (cstrike_downloads): " + groupedDigits(counts.linksFromDownloads) + "\n";
    }
    if (counts.bytesReclaimed != 0) {
        text += (done ? "Освобождено места: " : "Освободится места: ") + russianSize(counts.bytesReclaimed) + "\n";
    }
    // No action was counted at all. With failures the folders may still differ, so the text then
    // says only that nothing changed; without them it can say the folders are already alike.
    if (text.empty()) {
        if (counts.failureCount != 0) return done ? "Ничего не изменено." : "Ничего не будет изменено.";
        return done ? "Папки уже одинаковы: менять было нечего." : "Папки уже одинаковы: менять нечего.";
    }
    // Each line above ended with a line break. The last one goes, so that the callers and the pair
    // list below set their own spacing; text is not empty here, which pop_back needs.
    text.pop_back();
    // The pairs whose bytes differ, by name: each may be a player's own sound or map.
    if (!counts.keptPairs.empty()) {
        text += done ? "\n\nОставлены как есть, содержимое другое:" : "\n\nОстанутся как есть, содержимое другое:";
        std::size_t listed = 0;
        for (const KeptPair& pair : counts.keptPairs) {
            // The old value of listed is compared, so exactly kPairsInMessage pairs are written
            // before the loop ends.
            if (listed++ == kPairsInMessage) break;
            text += "\n" + shownPath(pair.path) + " (" + byteCount(pair.size) + ") ≠ файл из " + slotNumber(pair.otherSlot);
        }
        // The remainder comes from the action's count, since keptPairs holds no more than the
        // first kMaxKeptFailures pairs. With 150 pairs counted and 100 kept, it is 150 less the
        // number named.
        if (counts[RunAction::KeepOtherContent] > kPairsInMessage) {
            text += "\n…и ещё " + counted(counts[RunAction::KeepOtherContent] - kPairsInMessage, {"файл", "файла", "файлов"});
        }
    }
    return text;
}

namespace {

// " и 3 файлов в ней": what could not go into a folder that could not be made, or nothing.
std::string filesInsideUnmade(const RunFailure& failure) {
    // Here the forms are genitive, as the text follows a failed folder: 1 gives "1 файла", 3 gives
    // "3 файлов".
    if (failure.filesInside == 0) return {};
    return " и " + counted(failure.filesInside, {"файла", "файлов", "файлов"}) + " в ней";
}

// Worded to follow "и" in the middle of a sentence, so it begins with a small letter and has no
// full stop.
std::string_view startAgain(WorkKind work) {
    return work == WorkKind::Sync ? "запустите синхронизацию снова" : "сделайте отдельные копии снова";
}

// What stands in the way: one game has a file where another has a folder of that name.
std::string obstacleText(const RunFailure& failure, WorkKind work) {
    // The folder's files could not go to the other game either: they are told with it.
    const std::string withFiles =
        failure.filesInside == 0 ? "" : " с " + counted(failure.filesInside, {"файлом", "файлами", "файлами"});
    // Anything but Folder is worded as a file in the way, so the caller must sort out
    // Obstacle::None first, as failureLine does.
    const bool folderInTheWay = failure.obstacle == Obstacle::Folder;
    std::string text;
    // Slot 0 means the game is not known, and the sentence then starts without it.
    if (failure.slot != 0) text += "в папке №" + std::to_string(failure.slot) + " ";
    text += folderInTheWay ? "на месте файла стоит папка " : "на месте папки стоит файл ";
    text += shownPath(failure.path);
    // The file count has to stand beside the folder that holds the files, and here that is the
    // folder at this path.
    if (folderInTheWay) text += withFiles;
    if (failure.otherSlot != 0) {
        text += ", а в папке №" + std::to_string(failure.otherSlot) + (folderInTheWay ? " это файл" : " это папка");
    }
    // With a file in the way the folder is the other game's, so the count closes the sentence:
    // slot 2, otherSlot 1 and 3 files end in "а в папке №1 это папка с 3 файлами". Without another
    // slot there is no such folder to name, and the count is told as files of the folder that
    // could not be made.
    if (!folderInTheWay) text += failure.otherSlot != 0 ? withFiles : filesInsideUnmade(failure);
    return text + " — переименуйте или уберите одно из двух и " + std::string(startAgain(work));
}

}  // namespace

std::string failureLine(const RunFailure& failure, WorkKind work) {
    const std::string system =
        " (код " + std::to_string(failure.nativeError) + ": " + systemErrorText(failure.nativeError) + ")";
    // A known obstacle comes before the code's cause, because it tells the player which name to
    // move; the code is still added at the end.
    if (failure.obstacle != Obstacle::None) return obstacleText(failure, work) + system;
    std::string place = shownPath(failure.path) + filesInsideUnmade(failure);
    if (failure.fromSlot != 0) place += " ← файл из " + slotNumber(failure.fromSlot);
    // Copied into a string because the lines below join it with +, which std::string does not
    // offer for a string_view.
    const std::string again(startAgain(work));
    switch (causeOf(failure.nativeError)) {
        case FailureCause::Held:
            return place + ": файл открыт другой программой — закройте её (игру, сервер, редактор) и " + again + system;
        case FailureCause::NoRights:
            // Reading a file and listing a folder need only read rights; every other operation is
            // worded as a change.
            return place + (failure.op == FsOp::Read || failure.op == FsOp::List ? ": нет прав на чтение" : ": нет прав на изменение") +
                   " — запустите Тандемир от имени администратора или проверьте разрешения папки" + system;
        case FailureCause::NoSpace:
            return place + ": на диске не хватает места — освободите место и " + again + system;
        case FailureCause::Other: break;
    }
    // No advice fits this cause, so the line names the operation instead and leaves the
    // explanation to the system's text.
    return std::string(fsOpRussianName(failure.op)) + ": " + place + system;
}

std::string failureList(const RunCounts& counts, std::size_t shown, const FailureListLayout& layout) {
    std::string text;
    std::size_t listed = 0;
    for (const auto& failure : counts.failures) {
        if (listed++ == shown) break;
        text += std::string(layout.lineStart) + std::string(layout.failurePrefix) + failureLine(failure, layout.work) +
                std::string(layout.lineEnd);
    }
    // Counted from failureCount, which goes on rising after the failures vector is full. With 12
    // failures and shown at 10 the last line is "…и ещё 2 ошибки". The test also keeps the
    // unsigned subtraction from wrapping.
    if (counts.failureCount > shown) {
        const std::uint64_t more = counts.failureCount - shown;
        text += std::string(layout.lineStart) + "…и ещё " + counted(more, {"ошибка", "ошибки", "ошибок"}) +
                std::string(layout.lineEnd);
    }
    return text;
}

std::string failureSummary(const RunCounts& counts, Tense tense, std::size_t shown, WorkKind work) {
    // Empty without failures, so a caller can append the result unconditionally.
    if (counts.failureCount == 0) return {};
    // The heading ends at the colon, since each entry brings its own line break as lineStart. The
    // number is that of all failures, not only of those listed.
    return std::string(tense == Tense::Done ? "\n\nНе удалось выполнить " : "\n\nНе удастся выполнить ") +
           counted(counts.failureCount, {"операцию", "операции", "операций"}) + ":" +
           failureList(counts, shown, {.lineStart = "\n", .work = work});
}

std::string completionMessage(const RunCounts& counts, std::size_t shown) {
    // No break is needed before the failures: their summary starts with its own blank line.
    return std::string(kDoneMessage) + "\n\n" + whatTheRunDid(counts) + failureSummary(counts, Tense::Done, shown);
}

std::string changeLine(const NameChange& change) {
    std::string line = std::string(wordsOf(change.action).listLabel) + ": " + shownPath(change.path);
    // For an action whose path is told as a folder the size means nothing and is left out.
    if (!infoOf(change.action).namesFolder) line += " (" + byteCount(change.size) + ")";
    const std::string source = change.source.empty() ? "" : shownPath(change.source);
    // Slots start at 1, so 0 means that no game is known; a known source path is still shown.
    if (change.fromSlot == 0) return source.empty() ? line : line + " ← " + source;
    switch (change.action) {
        case RunAction::Link:
        case RunAction::Replace:
            // The arrow marks a file the name takes, the ≠ below a file it differs from. A link
            // from slot 2 ends in "← файл из папки №2", then a colon and the source path if one
            // was told.
            return line + " ← файл из " + slotNumber(change.fromSlot) + (source.empty() ? "" : ": " + source);
        case RunAction::KeepOtherSize:
        case RunAction::KeepOtherContent: return line + " ≠ файл из " + slotNumber(change.fromSlot);
        default: return line;
    }
}

}  // namespace tandemir
