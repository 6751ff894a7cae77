#include "MainWindow.h"

#include <thread>
#include <utility>

#include "RestartArguments.h"
#include "SettingsWindow.h"
#include "Texts.h"
#include "WindowThread.h"
#include "base/WinText_win.h"
#include "engine/fs/VolumeRules.h"

namespace tandemir::ui {

bool isNtfsVolume(FileSystem& fs, const std::wstring& folder) {
    return pickerAccepts(gameVolumeOf(fs.fileSystemName(narrow(folder.substr(0, 3)))));
}

RunPhase nextRunPhase(RunPhase phase, RunEvent event) {
    using enum RunPhase;
    switch (event) {
        case RunEvent::Started: return phase == Idle ? Checking : phase;
        case RunEvent::NotStarted: return phase == Checking ? Idle : phase;
        case RunEvent::Locked: return phase == Checking ? Linking : phase;
        case RunEvent::MessageShown:
            if (phase == Linking) return Reporting;
            if (phase == Stopping) return Closing;
            return phase;
        case RunEvent::Unlocked:
            // Once a close is waiting, the window stays locked until the program is gone.
            if (phase == Linking || phase == Reporting) return Finishing;
            if (phase == Stopping) return Closing;
            return phase;
        case RunEvent::WorkerEnded:
            return phase == Stopping || phase == Closing || phase == Ended ? Ended : Idle;
        case RunEvent::CloseRequested:
            // Before the run links, or once it has, nothing is left half done: the close needs no
            // phase, it ends the program at once.
            return phase == Linking ? Stopping : phase;
    }
    return phase;
}

// The run's effects, carried out on the window's thread while the worker waits.
class MainWindow::Effects final : public SyncProgress, public SyncMessages {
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
        onWindow([&] { form_.advance(RunEvent::Locked); });
    }
    void unlock() override {
        onWindow([&] { form_.advance(RunEvent::Unlocked); });
    }
    void showError(const std::string& text) override { show(text, texts::kErrorCaption, MB_ICONERROR); }
    void showNeedsAdministrator(const std::string& text) override {
        onWindow([&] {
            form_.advance(RunEvent::MessageShown);
            if (form_.closePending()) return;
            // A copy that runs as administrator already would be refused the same way again.
            const auto& alreadyAdministrator = form_.context_.runsAsAdministrator;
            if (alreadyAdministrator && alreadyAdministrator()) {
                form_.context_.dialogs.message(form_.hwnd(), widen(text) + L"\n\n" + texts::kAlreadyAdministratorAdvice,
                                               texts::kErrorCaption, MB_ICONERROR);
                return;
            }
            const std::wstring question = widen(text) + L"\n\n" + texts::kRestartAsAdministratorQuestion;
            if (form_.context_.dialogs.ask(form_.hwnd(), question, texts::kWarningCaption, MB_ICONWARNING)) {
                form_.restartAsAdministrator();
            }
        });
    }
    void showDone(const RunCounts& counts) override {
        const bool failed = counts.failureCount != 0;
        show(completionMessage(counts), failed ? texts::kWarningCaption : texts::kInfoCaption,
             failed ? MB_ICONWARNING : MB_ICONINFORMATION);
    }

    void finished(std::exception_ptr error) {
        onWindow([&] { form_.runEnded(error); });
    }

private:
    void show(const std::string& text, const wchar_t* caption, UINT icon) {
        onWindow([&] {
            // A run's message comes before it links or once it has linked: from here on a close
            // has nothing to wait for.
            form_.advance(RunEvent::MessageShown);
            // The program is ending: the run stopped, or finished just as the close came.
            if (form_.closePending()) return;
            form_.context_.dialogs.message(form_.hwnd(), widen(text), caption, icon);
        });
    }
    // The worker only hands calls over; the form is touched on its own thread.
    void onWindow(const std::function<void()>& call) { runOnWindowThread(window_, call); }

    MainWindow& form_;
    HWND window_;
};

MainWindow::MainWindow(MainWindowContext context) : context_(std::move(context)) {
    const auto items = menu.addDropDown(
        texts::kMenu, {{texts::kSettingsItem, [this] { openSettings(); }},
                       {texts::kHelpItem, [this] { showHelp(); }},
                       {texts::kAboutItem, [this] { showAbout(); }},
                       {L"-", nullptr},
                       {texts::kExitItem, [this] { exitUnlessLocked(); }}});
    settingsItem = items[0];
    helpItem = items[1];
    aboutItem = items[2];
    separatorItem = items[3];
    exitItem = items[4];

    create({.caption = texts::kMainWindowCaption,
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
        SlotRow& row = slot(n);
        row.checkBox.create(*this, {.bounds = {8, y, 89, 17}, .caption = texts::slotCaption(n)});
        row.folderField.create(*this, {.bounds = {104, y, 285, 21},
                                       .text = texts::kNotChosen,
                                       .readOnly = true,
                                       .enabled = false,
                                       .wholeTextTip = true});
        row.browseButton.create(*this, {.bounds = {392, y, 57, 21}, .caption = texts::kBrowseButton, .enabled = false});
        row.checkBox.onClick = [this, n] { onSlotToggled(n); };
        row.browseButton.onClick = [this, n] { browseForFolder(n); };
    }
    progressBar.create(*this, {.bounds = {8, 224, 441, 25}, .minimum = 0, .maximum = 100, .position = 100});
    startButton.create(*this, {.bounds = {8, 252, 441, 25}, .caption = texts::kStartButton});
    startButton.setFont(makeFont({.face = L"MS Sans Serif", .height = -13, .bold = true}));
    startButton.onClick = [this] { startRun(); };

    // Loaded in any case: the store writes only a key it has opened.
    const settings::Settings stored = context_.settings.load();
    showStoredSettings(context_.startWith ? *context_.startWith : stored);
}

void MainWindow::showStoredSettings(const settings::Settings& stored) {
    for (int n = 1; n <= kSlotCount; ++n) {
        const settings::SlotSettings& slotSettings = stored.slots.at(static_cast<size_t>(n - 1));
        // A stored folder is shown whether or not its slot is checked; the picker's checks
        // (hl.exe, NTFS) are not made here, only that the folder still exists. One that is gone
        // leaves "не выбрана", which the next exit stores in its place.
        const auto& text = slotSettings.folderText;
        if (text && context_.fs.folderExists(*text)) slot(n).folderField.setText(widen(*text));
        // Setting the box fires nothing, so the slot is enabled here.
        slot(n).checkBox.setChecked(slotSettings.checked);
        onSlotToggled(n);
    }
    // Only ever turned on here: the option starts off.
    if (stored.deleteZtmp) context_.app.setDeleteZtmp(true);
}

settings::Settings MainWindow::shownSettings() const {
    settings::Settings shown;
    for (int n = 1; n <= kSlotCount; ++n) {
        shown.slots.at(static_cast<size_t>(n - 1)) = {slot(n).checkBox.checked(), narrow(slot(n).folderField.text())};
    }
    shown.deleteZtmp = context_.app.deleteZtmp();
    return shown;
}

void MainWindow::showCentred() {
    centreOnMonitor();
    show(SW_SHOW);
}

void MainWindow::onSlotToggled(int n) {
    const bool checked = slot(n).checkBox.checked();
    slot(n).folderField.setEnabled(checked);
    slot(n).browseButton.setEnabled(checked);
}

std::wstring MainWindow::pickerStart(int n) const {
    const std::wstring own = slot(n).folderField.text();
    if (context_.fs.folderExists(narrow(own))) return own;
    // Games are often kept side by side: the picker opens beside the last one chosen, or beside the
    // last slot that has a game.
    std::wstring game = lastChosen_;
    for (int k = kSlotCount; game.empty() && k >= 1; --k) {
        const std::wstring text = slot(k).folderField.text();
        if (context_.fs.folderExists(narrow(text))) game = text;
    }
    const auto cut = game.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return own;
    // "C:\cs" is held by "C:\", not by "C:".
    return game.substr(0, cut == 2 && game[1] == L':' ? 3 : cut);
}

void MainWindow::browseForFolder(int n) {
    std::wstring folder = pickerStart(n);
    for (;;) {
        folder = context_.dialogs.chooseFolder(hwnd(), texts::kChooseFolderTitle, folder);
        if (folder.empty()) return;
        if (context_.fs.fileExists(narrow(folder + L"\\hl.exe"))) break;
        context_.dialogs.message(hwnd(), texts::kNoGameMessage, texts::kErrorCaption, MB_ICONERROR);
    }
    if (isNtfsVolume(context_.fs, folder)) {
        slot(n).folderField.setText(folder);
        lastChosen_ = folder;
    } else {
        context_.dialogs.message(hwnd(), texts::kNotNtfsMessage, texts::kErrorCaption, MB_ICONERROR);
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
    // The window is disabled only once the checks have passed; until then the phase keeps a second
    // press from starting a second run. The option is taken now, so the settings window cannot
    // change it under a run either.
    if (phase_ != RunPhase::Idle) return;
    const SlotSnapshot slots = snapshot();
    auto effects = std::make_shared<Effects>(*this, hwnd());
    FileSystem& fs = context_.fs;
    stopRequest_ = std::make_shared<std::atomic<bool>>(false);
    const SyncOptions options{.deleteZtmp = context_.app.deleteZtmp(),
                              .stopRequest = stopRequest_.get(),
                              .runningPrograms = context_.runningPrograms,
                              .folderRights = context_.folderRights};
    // The worker holds the flag as long as it runs, whatever becomes of the window.
    auto stopRequest = stopRequest_;
    focusAtStart_ = ::GetFocus();
    if (focusAtStart_ && !::IsChild(hwnd(), focusAtStart_)) focusAtStart_ = nullptr;
    advance(RunEvent::Started);
    try {
        std::thread([slots, options, effects, stopRequest, &fs] {
            std::exception_ptr error;
            try {
                LinkObserver observer;
                SyncWorker(slots, options, fs, *effects, *effects, observer);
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
        advance(RunEvent::NotStarted);
    }
}

bool MainWindow::runInProgress() const {
    switch (phase_) {
        case RunPhase::Idle:
        case RunPhase::Ended: return false;
        default: return true;
    }
}

bool MainWindow::closePending() const {
    return phase_ == RunPhase::Stopping || phase_ == RunPhase::Closing || phase_ == RunPhase::Ended;
}

bool MainWindow::locked() const {
    switch (phase_) {
        case RunPhase::Linking:
        case RunPhase::Reporting:
        case RunPhase::Stopping:
        case RunPhase::Closing:
        case RunPhase::Ended: return true;
        default: return false;
    }
}

void MainWindow::advance(RunEvent event) {
    const bool wasLocked = locked();
    phase_ = nextRunPhase(phase_, event);
    if (locked() == wasLocked) return;
    const bool unlocking = wasLocked;
    setEnabled(unlocking);
    startButton.setEnabled(unlocking);
    if (!unlocking) return;
    // Disabling the window took the focus away; it goes back where the run was started from, so
    // a key pressed next means what it meant then.
    if (focusAtStart_ && ::IsWindowEnabled(focusAtStart_) && ::IsWindowVisible(focusAtStart_)) {
        rememberFocus(focusAtStart_);
        if (::GetActiveWindow() == hwnd()) ::SetFocus(focusAtStart_);
    }
}

void MainWindow::runEnded(std::exception_ptr error) {
    advance(RunEvent::WorkerEnded);
    if (error) context_.app.showException(error);
    if (closePending()) saveSettingsAndExit();
}

void MainWindow::requestClose() {
    // While the run may change files it is asked to stop at its next safe point; its end closes
    // the program (runEnded). Before the run links, or once it has, nothing is left half done.
    advance(RunEvent::CloseRequested);
    if (phase_ == RunPhase::Stopping) {
        stopRequest_->store(true);
        return;
    }
    saveSettingsAndExit();
}

void MainWindow::openSettings() {
    // While the checks of a run are going on, the option is not to be changed under it.
    if (runInProgress() || !settingsWindow_) return;
    settingsWindow_->open();
}

void MainWindow::showHelp() {
    context_.dialogs.message(hwnd(), texts::kHelpText, texts::kHelpItem, MB_ICONINFORMATION);
}

void MainWindow::showAbout() {
    context_.dialogs.message(hwnd(), texts::kAboutText, texts::kAboutItem, MB_ICONINFORMATION);
}

bool MainWindow::onKeyDown(WPARAM key) {
    if (key != VK_ESCAPE) return false;
    exitUnlessLocked();
    return true;
}

void MainWindow::exitUnlessLocked() {
    // The locked window takes no input; a key that reaches it all the same (with no control
    // focused, keys go to the active window) must not end a run half done.
    if (locked()) return;
    saveSettingsAndExit();
}

void MainWindow::restartAsAdministrator() {
    if (!context_.restartAsAdministrator || !context_.restartAsAdministrator(restartArguments(shownSettings()))) return;
    saveSettingsAndExit();
}

void MainWindow::saveSettingsAndExit() {
    context_.settings.save(shownSettings());
    context_.endProcess();
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == windowThreadMessage()) {
        runCarriedCall(lParam);
        return 0;
    }
    // Windows is ending the session: the program will be ended without a close, so the settings are
    // written as on an ordinary exit. Only once the end is certain (another program may still refuse
    // it), since the store is written once.
    if (message == WM_QUERYENDSESSION) return TRUE;
    if (message == WM_ENDSESSION) {
        if (wParam) context_.settings.save(shownSettings());
        return 0;
    }
    // The taskbar's Close reaches a disabled window too, and must end the program then as well.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        requestClose();
        return 0;
    }
    return Form::handleMessage(message, wParam, lParam);
}

}  // namespace tandemir::ui
