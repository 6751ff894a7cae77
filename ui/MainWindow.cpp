#include "MainWindow.h"

#include <cwctype>
#include <thread>
#include <utility>

#include "SettingsWindow.h"
#include "WindowThread.h"
#include "base/WinText_win.h"

namespace tandemir::ui {

const wchar_t* const kHelpText =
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
    L"1. Операционная система не ниже Windows 2000\r\n"
    L"2. Папки с игрой CS 1.6 должны находится на одном и том же разделе с файловой системой NTFS!";

// Nobody answers on ICQ for this program; problems go to the project's issue tracker.
const wchar_t* const kAboutText =
    L"Версия: 1.1\r\n"
    L"Автор: разработчики Тандемира\r\n"
    L"Дата: 4 октября 2010\r\n"
    L"Среда разработки: C++20, MinGW-w64, Win32 API\r\n"
    L"\r\n"
    L"По всем вопросам можете обращаться в аську: аськи у проекта нет, о проблемах пишите в трекер "
    L"задач проекта";

const wchar_t* const kNoGameMessage = L"В этой папке не обнаружен CS 1.6";

const wchar_t* const kNotNtfsMessage =
    L"Извините, но эта папка с CS 1.6 не может быть выбрана, т.к. раздел, на котором она "
    L"расположена, имеет файловую систему, отличную от NTFS.\r\n\r\n"
    L"Попробуйте преобразовать файловую систему этого раздела в NTFS либо переместите папку на "
    L"другой раздел с файловой системой NTFS.";

namespace {

constexpr wchar_t kErrorCaption[] = L"Ошибка";
constexpr wchar_t kInfoCaption[] = L"Инфо";
constexpr wchar_t kNotChosen[] = L"не выбрана";

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towupper(static_cast<unsigned char>(a[i])) != std::towupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The settings store sees the slots through this.
class SlotsOfMainWindow final : public settings::SlotsView {
public:
    explicit SlotsOfMainWindow(MainWindow& form) : form_(form) {}
    bool isChecked(int slot) const override { return form_.slot(slot).checkBox.checked(); }
    void setChecked(int slot, bool checked) override { form_.slot(slot).checkBox.setChecked(checked); }
    std::string folderText(int slot) const override { return narrow(form_.slot(slot).folderField.text()); }
    void setFolderText(int slot, const std::string& text) override { form_.slot(slot).folderField.setText(widen(text)); }

private:
    MainWindow& form_;
};

}  // namespace

bool isNtfsVolume(FileSystem& fs, const std::wstring& folder) {
    const auto name = fs.fileSystemName(narrow(folder.substr(0, 3)));
    return name && equalsNoCase(*name, "NTFS");
}

// The run's effects, carried out on the window's thread while the worker waits.
class MainWindow::Effects final : public SyncEffects {
public:
    Effects(MainWindow& form, HWND window) : form_(form), window_(window) {}

    void setProgress(int maximum, int position) override {
        onWindow([&] {
            form_.progressBar.setMaximum(maximum);
            form_.progressBar.setPosition(position);
        });
    }
    void stepProgress() override {
        onWindow([&] { form_.progressBar.step(); });
    }
    void lock() override {
        onWindow([&] {
            form_.locked_ = true;
            form_.setEnabled(false);
            form_.startButton.setEnabled(false);
        });
    }
    void unlock() override {
        onWindow([&] {
            form_.setEnabled(true);
            form_.startButton.setEnabled(true);
            form_.locked_ = false;
        });
    }
    void showError(const std::string& text) override { show(text, kErrorCaption, MB_ICONERROR); }
    void showDone(const std::string& text) override { show(text, kInfoCaption, MB_ICONINFORMATION); }

    void finished(std::exception_ptr error) {
        onWindow([&] { form_.runEnded(error); });
    }

private:
    void show(const std::string& text, const wchar_t* caption, UINT icon) {
        onWindow([&] { form_.context_.dialogs.message(form_.hwnd(), widen(text), caption, icon); });
    }
    // The worker only hands calls over; the form is touched on its own thread.
    void onWindow(const std::function<void()>& call) { runOnWindowThread(window_, call); }

    MainWindow& form_;
    HWND window_;
};

MainWindow::MainWindow(MainWindowContext context) : context_(std::move(context)) {
    const auto items = menu.addDropDown(
        L"Меню", {{L"Настройки", [this] { openSettings(); }},
                  {L"Справка", [this] { showHelp(); }},
                  {L"О программе", [this] { showAbout(); }},
                  {L"-", nullptr},
                  {L"Выход", [this] { saveSettingsAndExit(); }}});
    settingsItem = items[0];
    helpItem = items[1];
    aboutItem = items[2];
    separatorItem = items[3];
    exitItem = items[4];

    create({.caption = L"Тандемир (v1.1)",
            .width = kClientWidth,
            .height = kClientHeight,
            .clientSize = true,
            .style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
            .menu = menu.attach(),
            .keyPreview = true,
            .icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1)),
            .dpi = context_.dpi});
    setFont(makeFont({.face = L"MS Sans Serif", .height = -11}));

    for (int n = 1; n <= kSlotCount; ++n) {
        const int y = 8 + 24 * (n - 1);
        const std::wstring caption = L"Папка CS №" + std::to_wstring(n);
        slot(n).checkBox.create(*this, {.bounds = {8, y, 89, 17}, .caption = caption});
        slot(n).folderField.create(*this, {.bounds = {104, y, 285, 21}, .text = kNotChosen, .readOnly = true, .enabled = false});
        slot(n).browseButton.create(*this, {.bounds = {392, y, 57, 21}, .caption = L"Обзор...", .enabled = false});
        slot(n).checkBox.onClick = [this, n] { onSlotToggled(n); };
        slot(n).browseButton.onClick = [this, n] { browseForFolder(n); };
    }
    progressBar.create(*this, {.bounds = {8, 224, 441, 25}, .minimum = 0, .maximum = 100, .position = 100});
    startButton.create(*this, {.bounds = {8, 252, 441, 25}, .caption = L"ЗАПУСТИТЬ СИНХРОНИЗАЦИЮ ПАПОК"});
    startButton.setFont(makeFont({.face = L"MS Sans Serif", .height = -13, .bold = true}));
    startButton.onClick = [this] { startRun(); };

    SlotsOfMainWindow slots(*this);
    context_.settings.load(context_.fs, slots, context_.isDeleteZTMP);
}

void MainWindow::showCentred() {
    centreOnDesktop();
    show(SW_SHOW);
}

void MainWindow::onSlotToggled(int n) {
    const bool checked = slot(n).checkBox.checked();
    slot(n).folderField.setEnabled(checked);
    slot(n).browseButton.setEnabled(checked);
}

void MainWindow::browseForFolder(int n) {
    std::wstring folder = slot(n).folderField.text();
    for (;;) {
        folder = context_.dialogs.chooseFolder(hwnd(), L"Выберите папку", folder);
        if (folder.empty()) return;
        if (context_.fs.fileExists(narrow(folder + L"\\hl.exe"))) break;
        context_.dialogs.message(hwnd(), kNoGameMessage, kErrorCaption, MB_ICONERROR);
    }
    if (isNtfsVolume(context_.fs, folder)) {
        slot(n).folderField.setText(folder);
    } else {
        context_.dialogs.message(hwnd(), kNotNtfsMessage, kErrorCaption, MB_ICONERROR);
    }
}

SlotSnapshot MainWindow::snapshot() const {
    SlotSnapshot slots;
    for (int n = 1; n <= kSlotCount; ++n) {
        slots[static_cast<size_t>(n - 1)] = {slot(n).checkBox.checked(), narrow(slot(n).folderField.text())};
    }
    return slots;
}

void MainWindow::startRun() {
    // The window is disabled only once the checks have passed; until then this flag keeps a second
    // press from starting a second run. The option is taken now, so the settings window cannot
    // change it under a run either.
    if (runInProgress_) return;
    const SlotSnapshot slots = snapshot();
    const SyncOptions options{.deleteZtmp = context_.isDeleteZTMP};
    auto effects = std::make_shared<Effects>(*this, hwnd());
    FileSystem& fs = context_.fs;
    runInProgress_ = true;
    try {
        std::thread([slots, options, effects, &fs] {
            std::exception_ptr error;
            try {
                LinkObserver observer;
                SyncWorker(slots, options, fs, *effects, observer);
            } catch (...) {
                error = std::current_exception();
            }
            try {
                effects->finished(error);
            } catch (...) {
            }
        }).detach();
    } catch (...) {
        // No thread, no run; nothing to report.
        runInProgress_ = false;
    }
}

void MainWindow::runEnded(std::exception_ptr error) {
    runInProgress_ = false;
    if (locked_) {
        setEnabled(true);
        startButton.setEnabled(true);
        locked_ = false;
    }
    if (error) context_.app.showException(error);
}

void MainWindow::openSettings() {
    // While the checks of a run are going on, the option is not to be changed under it.
    if (runInProgress_ || !settingsWindow_) return;
    settingsWindow_->open();
}

void MainWindow::showHelp() {
    context_.dialogs.message(hwnd(), kHelpText, L"Справка", MB_ICONINFORMATION);
}

void MainWindow::showAbout() {
    context_.dialogs.message(hwnd(), kAboutText, L"О программе", MB_ICONINFORMATION);
}

bool MainWindow::onKeyDown(WPARAM key) {
    if (key != VK_ESCAPE) return false;
    saveSettingsAndExit();
    return true;
}

void MainWindow::saveSettingsAndExit() {
    SlotsOfMainWindow slots(*this);
    context_.settings.save(slots, context_.isDeleteZTMP);
    context_.endProcess();
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == windowThreadMessage()) {
        runCarriedCall(lParam);
        return 0;
    }
    // The taskbar's Close reaches a disabled window too, and must end the program then as well.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        saveSettingsAndExit();
        return 0;
    }
    return Form::handleMessage(message, wParam, lParam);
}

}  // namespace tandemir::ui
