#pragma once
// Every word the windows show the user, in one place. The messages of a run's checks and its
// "Готово!" are the engine's (engine/SyncRun.h): the command-line tool prints the same ones.
#include <string>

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
