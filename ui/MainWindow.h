#pragma once
// The main window: nine folder slots, the progress bar, the start button and the menu, and the work
// its "Сервис" menu starts besides a run.
#include <windows.h>

#include <array>
#include <atomic>
#include <memory>
#include <functional>
#include <optional>
#include <string>

#include "Application.h"
#include "Controls.h"
#include "DetachChoiceWindow.h"
#include "FindGamesWindow.h"
#include "Form.h"
#include "ListWindow.h"
#include "SpaceWindow.h"
#include "UserDialogs.h"
#include "base/SlotCount.h"
#include "engine/find/GameFinder.h"
#include "engine/find/RegistryReader.h"
#include "engine/fs/FileSystem.h"
#include "engine/run/SyncRun.h"
#include "settings/SettingsStore.h"

namespace tandemir::ui {

class SettingsWindow;

// What the main window works with. All of it is process-wide and outlives the window.
struct MainWindowContext {
    Application& app;
    FileSystem& fs;
    settings::SettingsStore& settings;
    UserDialogs& dialogs;
    // The last step of saveSettingsAndExit. Ends the process; tests record the call instead.
    std::function<void()> endProcess;
    // Asked by each run whether a game runs from a marked folder; null: not asked.
    RunningPrograms* runningPrograms = nullptr;
    // Asked by each run whether the folders may be changed; null: not asked.
    FolderRights* folderRights = nullptr;
    // Starts this program again as administrator with these arguments (the shell's "runas"); false
    // when it did not start (the player declined the prompt). Tests record the call instead.
    std::function<bool(const std::wstring& arguments)> restartAsAdministrator{};
    // Whether this copy runs as administrator already; then a refusal for rights offers no restart,
    // which would only be refused again. Null: taken as not.
    std::function<bool()> runsAsAdministrator{};
    // The slots and option to open with instead of the stored ones: handed over by the copy that
    // restarted this one as administrator.
    std::optional<settings::Settings> startWith{};
    // Opens a document with the program Windows opens it with (the shell's "open"); 0, or the
    // system's error code. Tests record the call instead.
    std::function<DWORD(const std::wstring& path)> openDocument{};
    // Where the guide lies; empty: the folder of this program's own file.
    std::wstring programFolder{};
    // The DPI to lay the window out for; 0 takes the screen's.
    int dpi = 0;
    // What «Найти игры…» reads of Steam's records; null: the registry of the user.
    RegistryReader* registry = nullptr;
    // How it searches: the drives, their depth and the time limit (tests give folders of their own).
    FindOptions findOptions{};
};

// One folder slot: whether it takes part in a run, its folder, and the button that picks one.
struct SlotRow {
    CheckBox checkBox;
    Edit folderField;
    Button browseButton;
};

// The first three characters name the volume's root; the picker takes a folder only where
// engine/VolumeRules.h's pickerAccepts does: NTFS, in any letter case.
bool isNtfsVolume(FileSystem& fs, const std::wstring& folder);

// Where the window stands with a run, or with any other work of its worker (a check without
// changes, the space report, a game's own copies), which goes through the same phases. The window is
// locked (disabled, Escape and "Выход" ignored) from Linking through Ended.
enum class RunPhase {
    Idle,       // no run
    Checking,   // the start button was pressed: the worker checks the folders; the window stays enabled
    Linking,    // the checks passed: the run may be changing files
    Reporting,  // the run has linked, or stopped at its first link, and shows its message
    Finishing,  // the window is unlocked again; the worker is about to end
    Stopping,   // a close came while linking: the run was asked to stop at its next safe point
    Closing,    // after that close, the run has stopped changing files; a close now ends at once
    Ended,      // the run that a close waited for has ended, and the program with it
};

// What moves the window from one phase to the next.
enum class RunEvent {
    Started,         // the start button's press, before the worker starts
    NotStarted,      // no worker thread could be made
    Locked,          // the run's checks passed (SyncProgress::lock)
    MessageShown,    // the run shows a refusal or its completion message
    Unlocked,        // the run is done with the window (SyncProgress::unlock)
    WorkerEnded,     // the worker has returned, or thrown
    CloseRequested,  // the window's close, the taskbar's Close
};

// The one table of the window's phases; an event a phase does not expect leaves it as it is.
RunPhase nextRunPhase(RunPhase phase, RunEvent event);

class MainWindow : public Form {
public:
    static constexpr int kClientWidth = 455;
    static constexpr int kClientHeight = 282;

    explicit MainWindow(MainWindowContext context);

    // Slot n, 1 to kSlotCount.
    SlotRow& slot(int n) { return slots_.at(static_cast<size_t>(n - 1)); }
    const SlotRow& slot(int n) const { return slots_.at(static_cast<size_t>(n - 1)); }

    ProgressBar progressBar;
    Button startButton;
    MainMenu menu;
    // The menu's item ids, in the order the items are shown.
    UINT settingsItem = 0;
    UINT helpItem = 0;
    UINT aboutItem = 0;
    UINT separatorItem = 0;
    UINT exitItem = 0;
    // The "Сервис" menu's item ids, in the order the items are shown.
    UINT previewItem = 0;
    UINT spaceItem = 0;
    UINT detachItem = 0;
    UINT findGamesItem = 0;
    UINT serviceSeparatorItem = 0;
    UINT verifyContentItem = 0;
    UINT withDownloadsItem = 0;
    UINT guideSeparatorItem = 0;
    UINT guideItem = 0;

    // Enables the slot's field and browse button while its box is checked, disables them otherwise.
    void onSlotToggled(int n);
    // The folder picker: asks until the folder holds hl.exe, then takes it if its volume is NTFS.
    void browseForFolder(int n);
    // Starts a run on a worker thread and returns; a press during a run does nothing.
    void startRun();
    // Each of these too starts its work on the worker thread and returns, and does nothing while
    // another work of the worker is going on.
    // "Проверить без изменений…": the run's checks and refusals, then the same run against a file
    // system that records instead of acting; its message offers the list of planned changes.
    void startPreview();
    // "Место на диске…": what the links save for the marked folders, in the space window.
    void startSpaceReport();
    // "Отдельные копии для игры…": the choice of one marked slot, which goes on with planDetach.
    void chooseGameToDetach();
    // Plans slot n's own copies without changing anything; then asks, naming the folder, the bytes
    // and the free space, and on Yes makes them as a run changes files.
    void planDetach(int n);
    // "Сравнивать содержимое перед заменой": the check mark, which runs and checks take as they
    // start and the settings store.
    void toggleVerifyContent();
    bool verifyContent() const;
    // "Найти игры…": the search on the worker thread, its window shown at once with its progress;
    // the window then fills free slots with the folders chosen (fillSlot).
    void startFindGames();
    // Puts a found folder into slot n and marks the slot.
    void fillSlot(int n, const Path& folder);
    // "Брать и загруженное с серверов (cstrike_downloads)": the check mark, which runs and checks
    // take as they start and the settings store.
    void setWithDownloads(bool on);
    bool withDownloads() const;
    // "Руководство": opens the guide that lies beside the program, or says it is missing.
    void showGuide();
    void openSettings();
    void showHelp();
    void showAbout();
    // Writes the settings and ends the process; returns only when a test replaced the ending.
    void saveSettingsAndExit();
    // Starts a copy as administrator with the slots and option as shown, then exits as an ordinary
    // exit does; where the copy did not start, the window stays as it was.
    void restartAsAdministrator();

    // Centres the window on the work area of the monitor it is on, and shows it.
    void showCentred();
    void setSettingsWindow(SettingsWindow* settingsWindow) { settingsWindow_ = settingsWindow; }
    ListWindow& listWindow() { return *listWindow_; }
    SpaceWindow& spaceWindow() { return *spaceWindow_; }
    DetachChoiceWindow& detachChoiceWindow() { return *detachChoiceWindow_; }
    FindGamesWindow& findGamesWindow() { return *findGamesWindow_; }
    // From the press of the start button until its worker has ended.
    bool runInProgress() const;
    // A close came during the run; the program ends once the run has stopped.
    bool closePending() const;
    SlotSnapshot snapshot() const;

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Escape ends the program, whatever modifier keys are held; other keys go to the controls.
    bool onKeyDown(WPARAM key) override;
    void onClose() override { requestClose(); }
    void onMenuCommand(UINT id) override { menu.dispatch(id); }

private:
    class Effects;
    // What a work does on the worker thread, with the window's effects and the flag a close sets.
    using Work = std::function<void(Effects& effects, const std::atomic<bool>& stopRequest)>;
    // Starts `work` on a worker thread: one at a time, through the run's phases.
    void startWork(Work work);
    // After the plan of planDetach: asks, then makes the copies.
    void confirmDetach(int n, const Path& folder, std::uint64_t files, std::uint64_t bytesNeeded,
                       std::uint64_t freeBytes);
    // The options of a run or a check as the window shows them now.
    SyncOptions runOptions() const;
    // The one place the phase changes: takes the next one from nextRunPhase, and disables or
    // enables the window when the lock begins or ends.
    void advance(RunEvent event);
    bool locked() const;
    void runEnded(std::exception_ptr error);
    // Every request to close the window: ends the program now, or once the run has stopped.
    void requestClose();
    // "Выход" and Escape: ignored while a run has the window locked.
    void exitUnlessLocked();
    // Where slot n's picker opens: its own folder, or else the folder holding the last game chosen.
    std::wstring pickerStart(int n) const;
    // Fills the slots and the option from what the store loaded, enabling the checked slots.
    void showStoredSettings(const settings::Settings& stored);
    // What the exit stores: the slots and the option as they are now.
    settings::Settings shownSettings() const;

    MainWindowContext context_;
    std::array<SlotRow, kSlotCount> slots_;
    SettingsWindow* settingsWindow_ = nullptr;
    RunPhase phase_ = RunPhase::Idle;
    std::shared_ptr<std::atomic<bool>> stopRequest_;
    HWND focusAtStart_ = nullptr;
    std::wstring lastChosen_;  // the folder the picker last took
    // What the window opens once the worker has ended (a list, the space window, a question); a
    // close meanwhile drops it.
    std::function<void()> afterWork_;
    std::unique_ptr<ListWindow> listWindow_;
    std::unique_ptr<SpaceWindow> spaceWindow_;
    std::unique_ptr<DetachChoiceWindow> detachChoiceWindow_;
    std::unique_ptr<FindGamesWindow> findGamesWindow_;
    std::unique_ptr<RegistryReader> platformRegistry_;  // where the context gives none
};

}  // namespace tandemir::ui
