#include "engine/run/RunReport.h"

#include <array>

#include "base/RussianNumbers.h"
#include "engine/fs/PathText.h"

namespace tandemir {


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

// Each action's line in the completion message: the count, then the words agreeing with it.
struct ActionWords {
    RunAction action;
    RussianForms words;
};
constexpr std::array<ActionWords, 11> kActionWords{{
    {RunAction::Link, {"ссылка создана", "ссылки созданы", "ссылок создано"}},
    {RunAction::Replace, {"копия заменена ссылкой", "копии заменены ссылками", "копий заменено ссылками"}},
    {RunAction::KeepOtherSize,
     {"одноимённый файл другого размера оставлен как есть", "одноимённых файла другого размера оставлены как есть",
      "одноимённых файлов другого размера оставлено как есть"}},
    {RunAction::KeepOtherContent,
     {"одноимённый файл с другим содержимым оставлен как есть",
      "одноимённых файла с другим содержимым оставлены как есть",
      "одноимённых файлов с другим содержимым оставлено как есть"}},
    {RunAction::DeleteZtmp, {"файл .ztmp удалён", "файла .ztmp удалены", "файлов .ztmp удалено"}},
    {RunAction::CreateFolder, {"папка создана", "папки созданы", "папок создано"}},
    {RunAction::RemoveStray,
     {"временное имя прошлого запуска убрано", "временных имени прошлого запуска убраны",
      "временных имён прошлого запуска убрано"}},
    {RunAction::SkipTooDeep,
     {"слишком глубокая папка пропущена", "слишком глубокие папки пропущены", "слишком глубоких папок пропущено"}},
    {RunAction::SkipLink,
     {"символьная ссылка пропущена", "символьные ссылки пропущены", "символьных ссылок пропущено"}},
    {RunAction::SkipName, {"недопустимое имя пропущено", "недопустимых имени пропущены", "недопустимых имён пропущено"}},
    {RunAction::KeepLeftover,
     {"файл с временным именем Тандемира оставлен как есть", "файла с временным именем Тандемира оставлены как есть",
      "файлов с временным именем Тандемира оставлено как есть"}},
}};
static_assert(rowsFollowActionOrder(kActionWords), "kActionWords must list the actions in the enum's order");

}  // namespace

std::string whatTheRunDid(const RunCounts& counts) {
    std::string text;
    for (const auto& row : kActionWords) {
        if (counts[row.action] == 0) continue;
        text += counted(counts[row.action], row.words) + "\n";
    }
    if (counts.linksFromDownloads != 0) {
        text += "Из них из загруженного с серверов (cstrike_downloads): " + groupedDigits(counts.linksFromDownloads) + "\n";
    }
    if (counts.bytesReclaimed != 0) text += "Освобождено места: " + russianSize(counts.bytesReclaimed) + "\n";
    if (text.empty()) return counts.failureCount == 0 ? "Папки уже одинаковы: менять было нечего." : "Ничего не изменено.";
    text.pop_back();
    return text;
}

namespace {

// " и 3 файлов в ней": what could not go into a folder that could not be made, or nothing.
std::string filesInsideUnmade(const RunFailure& failure) {
    if (failure.filesInside == 0) return {};
    return " и " + counted(failure.filesInside, {"файла", "файлов", "файлов"}) + " в ней";
}

}  // namespace

std::string failureLine(const RunFailure& failure) {
    std::string text = std::string(fsOpRussianName(failure.op)) + ": ";
    if (failure.obstacle == Obstacle::None) {
        text += shownPath(failure.path);
        text += filesInsideUnmade(failure);
    } else {
        // The folder's files could not go to the other game either: they are told with it.
        const std::string withFiles =
            failure.filesInside == 0 ? "" : " с " + counted(failure.filesInside, {"файлом", "файлами", "файлами"});
        const bool folderInTheWay = failure.obstacle == Obstacle::Folder;
        if (failure.slot != 0) text += "в папке №" + std::to_string(failure.slot) + " ";
        text += folderInTheWay ? "на месте файла стоит папка " : "на месте папки стоит файл ";
        text += shownPath(failure.path);
        if (folderInTheWay) text += withFiles;
        if (failure.otherSlot != 0) {
            text += ", а в папке №" + std::to_string(failure.otherSlot) + (folderInTheWay ? " это файл" : " это папка");
        }
        if (!folderInTheWay) text += failure.otherSlot != 0 ? withFiles : filesInsideUnmade(failure);
    }
    return text + " (код " + std::to_string(failure.nativeError) + ": " + systemErrorText(failure.nativeError) + ")";
}

std::string failureList(const RunCounts& counts, std::size_t shown, const FailureListLayout& layout) {
    std::string text;
    std::size_t listed = 0;
    for (const auto& failure : counts.failures) {
        if (listed++ == shown) break;
        text += std::string(layout.lineStart) + std::string(layout.failurePrefix) + failureLine(failure) +
                std::string(layout.lineEnd);
    }
    if (counts.failureCount > shown) {
        const std::uint64_t more = counts.failureCount - shown;
        text += std::string(layout.lineStart) + "…и ещё " + counted(more, {"ошибка", "ошибки", "ошибок"}) +
                std::string(layout.lineEnd);
    }
    return text;
}

std::string completionMessage(const RunCounts& counts, std::size_t shown) {
    std::string text = std::string(kDoneMessage) + "\n\n" + whatTheRunDid(counts);
    if (counts.failureCount == 0) return text;
    text += "\n\nНе удалось выполнить " + counted(counts.failureCount, {"операцию", "операции", "операций"}) + ":";
    return text + failureList(counts, shown, {.lineStart = "\n"});
}

}  // namespace tandemir
