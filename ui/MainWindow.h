#pragma once
// The main window: nine folder slots, the progress bar, the start button and the menu.
#include <windows.h>

#include <array>
#include <functional>
#include <string>

#include "Application.h"
#include "Controls.h"
#include "Form.h"
#include "UserDialogs.h"
#include "engine/FileSystem.h"
#include "engine/SyncRun.h"
#include "settings/SettingsStore.h"

namespace tandemir::ui {

class TForm2;

// What the main window works with. All of it is process-wide and outlives the window.
struct Form1Context {
    Application& app;
    FileSystem& fs;
    settings::SettingsStore& settings;
    bool& isDeleteZTMP;
    UserDialogs& dialogs;
    // The last step of SaveSettingsAndExit. Ends the process; tests record the call instead.
    std::function<void()> endProcess;
    // The DPI to lay the window out for; 0 takes the screen's.
    int dpi = 0;
};

// One folder slot: CheckBoxN, EditN and ButtonN.
struct SlotRow {
    ui::CheckBox checkBox;
    ui::Edit edit;
    ui::Button button;
};

extern const wchar_t* const kHelpText;
extern const wchar_t* const kAboutText;
extern const wchar_t* const kNoGameMessage;
extern const wchar_t* const kNotNtfsMessage;

// The first three characters name the volume's root; only "NTFS" (any letter case) holds links.
bool IsNtfsVolume(FileSystem& fs, const std::wstring& folder);

class TForm1 : public Form {
public:
    static constexpr int kSlots = kSlotCount;
    static constexpr int kClientWidth = 455;
    static constexpr int kClientHeight = 282;

    explicit TForm1(Form1Context context);
    ~TForm1() override;

    // Slot N, 1 to 9.
    ui::CheckBox& CheckBoxN(int n) { return slots_.at(n - 1).checkBox; }
    ui::Edit& EditN(int n) { return slots_.at(n - 1).edit; }
    ui::Button& ButtonN(int n) { return slots_.at(n - 1).button; }
    const ui::CheckBox& CheckBoxN(int n) const { return slots_.at(n - 1).checkBox; }
    const ui::Edit& EditN(int n) const { return slots_.at(n - 1).edit; }
    const ui::Button& ButtonN(int n) const { return slots_.at(n - 1).button; }

    ui::ProgressBar ProgressBar1;
    ui::Button StartSync_Button;
    ui::MainMenu MainMenu1;
    UINT MenuItem_Settings = 0;
    UINT MenuItem_Help = 0;
    UINT MenuItem_About = 0;
    UINT N2 = 0;
    UINT MenuItem_Exit = 0;

    void CheckBoxClick(int slot);
    void ButtonClick(int slot);
    void StartSync_ButtonClick();
    void MenuItem_SettingsClick();
    void MenuItem_HelpClick();
    void MenuItem_AboutClick();
    void MenuItem_ExitClick();
    void FormClose();
    bool FormKeyDown(WPARAM key);
    // Writes the settings and ends the process; returns only when a test replaced the ending.
    void SaveSettingsAndExit();

    // Centres the window on the desktop and shows it.
    void Show();
    void setSettingsWindow(TForm2* settingsWindow) { settingsWindow_ = settingsWindow; }
    // From the press of the start button until its worker has ended.
    bool runInProgress() const { return runInProgress_; }
    SlotSnapshot snapshot() const;

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool onKeyDown(WPARAM key) override { return FormKeyDown(key); }
    void onClose() override { FormClose(); }
    void onMenuCommand(UINT id) override { MainMenu1.dispatch(id); }

private:
    class Effects;
    void runEnded(std::exception_ptr error);

    Form1Context context_;
    std::array<SlotRow, kSlots> slots_;
    TForm2* settingsWindow_ = nullptr;
    bool runInProgress_ = false;
    bool locked_ = false;
};

extern TForm1* Form1;

}  // namespace tandemir::ui
