#pragma once
// Every word the windows show the user, in one place. The messages of a run's checks and its
// "Готово!" are the engine's (engine/SyncRun.h): the command-line tool prints the same ones.
#include <string>

#include "base/RussianNumbers.h"
#include "base/WinText_win.h"

namespace tandemir::ui::texts {

// The caption of the message box that shows an exception escaping start-up or the message loop.
inline constexpr wchar_t kApplicationTitle[] = L"Тандемир";

// The main window.
inline constexpr wchar_t kMainWindowCaption[] = L"Тандемир (v1.1)";
inline std::wstring slotCaption(int slot) { return L"Папка CS №" + std::to_wstring(slot); }
// A slot's field until a folder is chosen; stored and read back like any folder text.
inline constexpr wchar_t kNotChosen[] = L"не выбрана";
inline constexpr wchar_t kBrowseButton[] = L"Обзор...";
inline constexpr wchar_t kStartButton[] = L"ЗАПУСТИТЬ СИНХРОНИЗАЦИЮ ПАПОК";

// The menu. Help and about are shown in message boxes captioned with their items' texts.
inline constexpr wchar_t kMenu[] = L"Меню";
inline constexpr wchar_t kSettingsItem[] = L"Настройки";
inline constexpr wchar_t kHelpItem[] = L"Справка";
inline constexpr wchar_t kAboutItem[] = L"О программе";
inline constexpr wchar_t kExitItem[] = L"Выход";

// The captions of the other message boxes: the picker's refusals and the run's messages.
inline constexpr wchar_t kErrorCaption[] = L"Ошибка";
inline constexpr wchar_t kInfoCaption[] = L"Инфо";
// A run that went to its end with failures: the caption agrees with the warning icon.
inline constexpr wchar_t kWarningCaption[] = L"Внимание";

// Asked below the refusal of a run that administrator rights would lift, in a box captioned as a
// warning with the warning icon.
inline constexpr wchar_t kRestartAsAdministratorQuestion[] = L"Перезапустить Тандемир от имени администратора?";
// Said instead, with the error caption, where this copy runs as administrator already: starting it
// again would be refused the same way.
inline constexpr wchar_t kAlreadyAdministratorAdvice[] =
    L"Тандемир уже запущен от имени администратора, но и так менять эту папку нельзя. Проверьте её "
    L"разрешения: правой кнопкой по папке → «Свойства» → «Безопасность».";

// The folder picker.
inline constexpr wchar_t kChooseFolderTitle[] = L"Выберите папку";
inline constexpr wchar_t kNoGameMessage[] = L"В этой папке не обнаружен CS 1.6";
// The refusal with the folder the player picked after it.
inline std::wstring noGameMessage(const std::wstring& folder) { return std::wstring(kNoGameMessage) + L"\n\n" + folder; }
inline constexpr wchar_t kNotNtfsMessage[] =
    L"Извините, но эта папка с CS 1.6 не может быть выбрана, т.к. раздел, на котором она "
    L"расположена, имеет файловую систему, отличную от NTFS.\r\n\r\n"
    L"Попробуйте преобразовать файловую систему этого раздела в NTFS либо переместите папку на "
    L"другой раздел с файловой системой NTFS.";

inline constexpr wchar_t kHelpText[] =
    L"Описание:\r\n"
    L"Программа, которая позволяет синхронизировать ресурсы (карты, модели, звуки, спрайты, wad-файлы) "
    L"между Вашими папками с игрой CS 1.6.\r\n"
    L"Синхронизация происходит с помощью жестких ссылок (не путать с ярлыками и символьными ссылками), "
    L"благодаря чему, Вы вдобавок увеличите свободное место на Вашем жестком диске, т.к. во время "
    L"синхронизации копии файлов будут заменяться жесткими ссылками.\r\n"
    L"Жесткая ссылка - это по сути тот же файл. Жесткую ссылку и исходный файл, для которого она была "
    L"создана, объединяет только то, что они указывают на одни и те же данные, расположенные на жестком "
    L"диске. Между собой они никак не связаны, т.е. их можно удалять и перемещать в другую папку, как "
    L"обычный файл.\r\n"
    L"\r\n"
    L"Ресурсы, которые будут синхронизироваться:\r\n"
    L"1. Все файлы в подпапке cstrike\\maps\r\n"
    L"2. Все файлы в подпапке cstrike\\sound\r\n"
    L"3. Все файлы в подпапке cstrike\\models\r\n"
    L"4. Все файлы в подпапке cstrike\\sprites\r\n"
    L"5. Все файлы в подпапке cstrike\\gfx\\env\r\n"
    L"6. Все файлы в подпапке cstrike\\overviews\r\n"
    L"7. Все wad файлы в подпапке cstrike\r\n"
    L"\r\n"
    L"Требования по использованию программы:\r\n"
    L"1. Операционная система не ниже Windows 7\r\n"
    L"2. Папки с игрой CS 1.6 должны находится на одном и том же разделе с файловой системой NTFS!";

// Nobody answers on ICQ for this program; problems go to the project's issue tracker.
inline constexpr wchar_t kAboutText[] =
    L"Версия: 1.1\r\n"
    L"Автор: разработчики Тандемира\r\n"
    L"Дата: 4 октября 2010\r\n"
    L"Среда разработки: C++20, MinGW-w64, Win32 API\r\n"
    L"\r\n"
    L"По всем вопросам можете обращаться в аську: аськи у проекта нет, о проблемах пишите в трекер "
    L"задач проекта";

// What the window layer says when Windows will not make one of its objects, or something went wrong
// that should not. UTF-8, not UTF-16: an exception carries them to the message box (Application's
// showException), which adds the full stop.
inline constexpr char kCannotRegisterWindowClass[] = "Не удалось зарегистрировать класс окна";
inline constexpr char kCannotCreateWindow[] = "Не удалось создать окно";
inline constexpr char kCannotCreateControl[] = "Не удалось создать элемент окна";
inline constexpr char kCannotCreateTooltip[] = "Не удалось создать всплывающую подсказку";
inline constexpr char kCannotCreateMenu[] = "Не удалось создать меню";
inline constexpr char kCannotCreateFont[] = "Не удалось создать шрифт";
inline constexpr wchar_t kOutOfMemory[] = L"Не хватает памяти";
// Before the text of an error that is none of the above (the runtime's own, in English).
inline constexpr wchar_t kInternalError[] = L"Внутренняя ошибка программы";

// The settings window.
inline constexpr wchar_t kSettingsWindowCaption[] = L"Настройки";
inline constexpr wchar_t kDeleteZtmpBox[] = L"Удалять файлы с расширением .ztmp";
inline constexpr wchar_t kDeleteZtmpHint[] = L"(они Вам совершенно не нужны)";
inline constexpr wchar_t kApplyButton[] = L"Применить";
inline constexpr wchar_t kCloseButton[] = L"Закрыть окно";

}  // namespace tandemir::ui::texts

// The "Сервис" menu and what it starts besides a run (a check without changes, the space on disk, a
// game's own copies), the content comparison, the guide, and the whole list of a run's failures or
// planned changes. Sizes come in as the engine writes them ("812,4 МБ").
#include <cstdint>

#include "base/RussianPlural.h"

namespace tandemir::ui::texts {

// The menu bar's second drop-down, after "Меню".
inline constexpr wchar_t kServiceMenu[] = L"Сервис";
inline constexpr wchar_t kPreviewItem[] = L"Проверить без изменений…";
inline constexpr wchar_t kSpaceItem[] = L"Место на диске…";
inline constexpr wchar_t kDetachItem[] = L"Отдельные копии для игры…";
inline constexpr wchar_t kFindGamesItem[] = L"Найти игры…";
inline constexpr wchar_t kVerifyContentItem[] = L"Сравнивать содержимое перед заменой";
inline constexpr wchar_t kWithDownloadsItem[] = L"Брать и загруженное с серверов (cstrike_downloads)";
inline constexpr wchar_t kGuideItem[] = L"Руководство";

// Work on the marked folders with none marked.
inline constexpr wchar_t kNoFolderMarkedMessage[] = L"Отметьте хотя бы одну папку с игрой.";

// The button of a completion message that opens the whole list, and the question asked instead
// where the system has no message box with a button of the program's own.
inline constexpr wchar_t kDetailsButton[] = L"Подробнее…";
inline constexpr wchar_t kDetailsQuestion[] = L"Показать весь список?";

// The check without changes: its first line, then the completion message's lines in the words of a
// plan ("5 ссылок будет создано").
inline constexpr wchar_t kPreviewFirstLine[] =
    L"Проверка без изменений: ничего не изменено. Что сделает синхронизация:";

// The list window: its captions, the name its save dialog offers, and its words.
struct ListKind {
    const wchar_t* caption;
    const wchar_t* fileName;
};
inline constexpr ListKind kRunFailuresList{L"Ошибки синхронизации", L"Тандемир - ошибки синхронизации.txt"};
inline constexpr ListKind kPreviewList{L"Проверка без изменений: что сделала бы синхронизация",
                                       L"Тандемир - проверка без изменений.txt"};
inline constexpr ListKind kDetachFailuresList{L"Ошибки отдельных копий", L"Тандемир - ошибки отдельных копий.txt"};
inline constexpr ListKind kSpaceFailuresList{L"Ошибки подсчёта места", L"Тандемир - ошибки подсчёта места.txt"};
// In the check's list, between the planned changes and the failures.
inline constexpr wchar_t kFailuresHeading[] = L"Не удалось выполнить:";
inline constexpr wchar_t kSaveButton[] = L"Сохранить…";
inline constexpr wchar_t kListCloseButton[] = L"Закрыть";
inline constexpr wchar_t kSaveTitle[] = L"Сохранить список";
inline constexpr wchar_t kTextFileType[] = L"Текстовые файлы (*.txt)";
inline std::wstring saveFailedMessage(const std::wstring& path, const std::wstring& reason) {
    return L"Не удалось сохранить файл " + path + L": " + reason;
}

// The space window.
inline constexpr wchar_t kSpaceWindowCaption[] = L"Место на диске";
inline constexpr wchar_t kSharedLegend[] = L"общие файлы (есть и в других играх)";
inline constexpr wchar_t kOwnLegend[] = L"свои файлы (только в этой игре)";
// Counts grouped by threes, as everywhere else ("12 348").
inline std::wstring spaceRowFigures(std::uint64_t files, const std::wstring& asCopies, const std::wstring& share,
                                    std::uint64_t sharedFiles, const std::wstring& sharedSize, std::uint64_t ownFiles,
                                    const std::wstring& ownSize) {
    return L"файлов: " + widen(groupedDigits(files)) + L", как копии: " + asCopies + L", доля на диске: " + share +
           L"; общих: " + widen(groupedDigits(sharedFiles)) + L" (" + sharedSize + L"), своих: " +
           widen(groupedDigits(ownFiles)) + L" (" + ownSize + L")";
}
inline constexpr wchar_t kSpaceTotal[] = L"Всего:";
inline std::wstring asCopiesTotal(const std::wstring& size) { return L"как отдельные копии: " + size; }
inline std::wstring onDiskTotal(const std::wstring& size) { return L"на диске: " + size; }
inline std::wstring savedTotal(const std::wstring& size) { return L"сэкономлено ссылками: " + size; }
inline constexpr wchar_t kSpaceNote[] =
    L"Проводник считает каждое имя файла полным размером; здесь каждый файл посчитан один раз.";
inline std::wstring spaceFailures(std::uint64_t count) {
    return L"Не посчитано из-за ошибок: " + widen(groupedDigits(count));
}

// A game's own copies: the choice of the game, the confirmation, the message at the end.
inline constexpr wchar_t kDetachChoiceCaption[] = L"Отдельные копии для игры";
inline constexpr wchar_t kDetachChoiceHint[] = L"Выберите игру, файлы которой станут только её, ни с кем не общими:";
// After the first marked slot's folder in the choice.
inline constexpr wchar_t kDetachHubNote[] = L" — из неё берут файлы остальные";
inline constexpr wchar_t kNextButton[] = L"Далее…";
inline constexpr wchar_t kCancelButton[] = L"Отмена";
inline constexpr wchar_t kDetachConfirmCaption[] = L"Отдельные копии";
// Sizes as the space check counts them, each with its bytes ("21,1 МБ (22 151 168 байт)"). `hub`: the
// slot is the first marked one, whose game the others take their files from.
inline std::wstring detachConfirmation(int slot, const std::wstring& folder, std::uint64_t files,
                                       const std::wstring& needed, const std::wstring& free, bool hub) {
    return L"Сделать отдельные копии общих файлов игры в папке №" + std::to_wstring(slot) + L"?\n\n" + folder +
           (hub ? L"\n\nЭто первая отмеченная папка: из неё остальные игры берут свои файлы." : L"") +
           L"\n\nОбщих файлов: " + widen(groupedDigits(files)) + L". Их копии займут на диске " + needed +
           L", свободно " + free +
           L".\n\nДругие игры ничего не заметят. Следующая синхронизация с этой папкой снова сделает файлы общими.";
}
inline std::wstring nothingToDetachMessage(int slot) {
    return L"У игры в папке №" + std::to_wstring(slot) + L" нет общих файлов: копировать нечего.";
}
// The lines of the message at the end, under "Готово!".
inline constexpr RussianForms kCopiesMadeWords{"файл получил отдельную копию", "файла получили отдельные копии",
                                               "файлов получили отдельные копии"};
inline std::wstring bytesCopiedLine(const std::wstring& size) { return L"Копии заняли на диске " + size; }
inline constexpr RussianForms kKeptReadOnlyWords{"общий файл «Только для чтения» оставлен общим",
                                                 "общих файла «Только для чтения» оставлены общими",
                                                 "общих файлов «Только для чтения» оставлено общими"};
inline constexpr wchar_t kNothingCopied[] = L"Общих файлов не было: копировать было нечего.";

// The guide beside the program.
inline constexpr wchar_t kGuideFileName[] = L"ПРОЧТИ.txt";
inline std::wstring guideMissingMessage(const std::wstring& path) {
    return L"Руководство не найдено: нет файла " + path +
           L".\n\nОно лежит в архиве с программой, файл ПРОЧТИ.txt: распакуйте его в папку с tandemir.exe.";
}
inline std::wstring guideNotOpenedMessage(const std::wstring& path, const std::wstring& reason) {
    return L"Не удалось открыть руководство " + path + L": " + reason;
}

// The search for games: what it found, marked where a slot holds it already, and the filling of the
// free slots with the folders chosen. Sizes and the found folders' details come as the engine
// writes them (engine/find/FindReport.h).
inline constexpr wchar_t kFindGamesCaption[] = L"Найти игры";
inline std::wstring findGamesSearching(int seconds) {
    return L"Поиск игр: Steam, затем папки несъёмных дисков (не дольше " + std::to_wstring(seconds) + L" с)…";
}
inline std::wstring findGamesProgress(std::uint64_t folders, int seconds) {
    return L"Поиск игр: просмотрено папок " + widen(groupedDigits(folders)) + L" (не дольше " +
           std::to_wstring(seconds) + L" с)…";
}
inline std::wstring gamesFound(std::uint64_t count) {
    return count == 0 ? std::wstring(L"Игры не найдены.")
                      : L"Найдено игр: " + std::to_wstring(count) + L". Отметьте, какие поставить в свободные слоты.";
}
inline std::wstring inSlot(int slot) { return L" — уже в слоте №" + std::to_wstring(slot); }
inline std::wstring moreFoundThanShown(std::size_t shown, std::size_t found) {
    return L"Показаны первые " + std::to_wstring(shown) + L" из " + std::to_wstring(found) + L".";
}
inline std::wstring findSkipped(std::uint64_t count) { return L"Пропущено мест: " + std::to_wstring(count); }
inline constexpr ListKind kFindSkippedList{L"Поиск игр: что пропущено", L"Тандемир - поиск игр, пропущено.txt"};
inline constexpr wchar_t kDownloadsSuggestion[] =
    L"В копии Steam есть загруженное с серверов. Чтобы оно попало и в другие игры, отметьте:";
inline constexpr wchar_t kFillSlotsButton[] = L"Заполнить слоты";
inline constexpr wchar_t kStopButton[] = L"Остановить";
inline constexpr wchar_t kNothingChosenMessage[] = L"Отметьте хотя бы одну найденную папку.";
// Asked before a slot that holds a folder is changed: only slots not marked are offered.
inline std::wstring replaceInUnmarkedSlots(std::size_t free, std::size_t chosen, const std::wstring& slots) {
    return L"Свободных слотов: " + std::to_wstring(free) + L", выбрано папок: " + std::to_wstring(chosen) +
           L".\n\nПоставить найденные папки и в неотмеченные слоты " + slots +
           L"? Папки, выбранные в них сейчас, будут заменены.";
}
// Told before anything is filled, with the question whether to go on.
inline std::wstring onlyFirstFit(std::size_t fit, std::size_t chosen) {
    return L"В слоты поместятся только первые " + std::to_wstring(fit) + L" из " + std::to_wstring(chosen) +
           L" выбранных папок: слотов всего 9, а отмеченные слоты не меняются.";
}
inline std::wstring differentDrives(const std::wstring& drives) {
    return L"Папки лежат на разных дисках (" + drives +
           L"). Синхронизировать можно только папки одного диска: запуск откажет, пока отмечены папки разных дисков.";
}
inline constexpr wchar_t kFillAnywayQuestion[] = L"Заполнить слоты?";
// Nothing could be filled: no free slot, and the unmarked ones were not given.
inline constexpr wchar_t kNoFreeSlotMessage[] =
    L"Свободных слотов нет: ни одна папка не поставлена. Отмеченные слоты не меняются; чтобы поставить "
    L"найденную папку в слот, снимите с него отметку и нажмите «Заполнить слоты» снова.";

}  // namespace tandemir::ui::texts
