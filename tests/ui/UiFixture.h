#pragma once
// Builds the two windows as the program does, but with the settings in memory, the dialogs
// answered by the test, and the process ending recorded instead of carried out.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "base/WinText_win.h"
#include "support/FixedPrograms.h"
#include "support/FixedRights.h"
#include "support/MemoryRegistry.h"
#include "engine/fs/GameFolders.h"
#include "engine/fs/PassThroughFileSystem.h"
#include "settings/SettingsStore.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"
#include "ui/SettingsWindow.h"
#include "ui/UserDialogs.h"

namespace tandemir::ui::test {

// What a message box showed, and the window's state while it was up.
struct ShownMessage {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT icon;
    bool mainEnabled;
    bool startEnabled;
    int progressPosition;
    int progressMaximum;
    bool offeredDetails = false;  // came with "Подробнее…"
};

struct FolderRequest {
    HWND owner;
    std::wstring title;
    std::wstring initial;
};

class ScriptedDialogs final : public UserDialogs {
public:
    std::vector<ShownMessage> messages;
    std::vector<FolderRequest> folderRequests;
    std::deque<std::wstring> folderAnswers;  // empty answer = cancel; none left = cancel
    std::vector<ShownMessage> questions;     // Yes/No boxes, apart from the messages
    std::deque<bool> askAnswers;             // Yes = true; none left = No
    std::deque<bool> detailsAnswers;         // "Подробнее…" = true; none left = OK
    std::vector<FolderRequest> saveRequests;  // title and suggested name
    std::deque<std::wstring> saveAnswers;    // empty answer = cancel; none left = cancel
    std::function<void(const ShownMessage&)> onMessage;
    const MainWindow* window = nullptr;  // whose state each message records

    void message(HWND owner, const std::wstring& text, const std::wstring& caption, UINT icon) override;
    std::wstring chooseFolder(HWND owner, const std::wstring& title, const std::wstring& initial) override;
    bool ask(HWND owner, const std::wstring& text, const std::wstring& caption, UINT icon) override;
    bool messageWithDetails(HWND owner, const std::wstring& text, const std::wstring& caption, UINT icon) override;
    std::wstring chooseSaveFile(HWND owner, const std::wstring& title, const std::wstring& suggestedName) override;
};

// The real file system, except that a volume's file-system name can be made up: Wine calls every
// drive NTFS.
class VolumeNameFs final : public tandemir::PassThroughFileSystem {
public:
    using PassThroughFileSystem::PassThroughFileSystem;
    std::optional<std::string> volumeName;  // when set, every volume reports this
    std::vector<Path> volumeQueries;

    std::optional<std::string> fileSystemName(const Path& root) override {
        volumeQueries.push_back(root);
        return volumeName ? volumeName : PassThroughFileSystem::fileSystemName(root);
    }
    // When set, the free space every volume reports.
    std::optional<std::uint64_t> freeBytes;
    // Called on the run's thread before each replacement puts its new name in place.
    std::function<void()> onReplace;
    std::unique_ptr<tandemir::GameFolders> openGameFolders(std::span<const Path> roots) override;
};

// A folder of `fs`'s opened as a run opens it, to look at or lock it as another run would.
std::unique_ptr<tandemir::GameFolders> openFolder(tandemir::FileSystem& fs, const std::filesystem::path& folder);
// A file as its folder, so opened, tells it.
std::optional<tandemir::FileIdentity> identityOn(tandemir::FileSystem& fs, const std::filesystem::path& file);

// A fresh folder under the temp folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }
    // Creates a file (and its folders) under the temp folder; returns its path.
    std::filesystem::path file(const std::wstring& relative, const std::string& content = "x");
    std::filesystem::path folder(const std::wstring& relative);

private:
    std::filesystem::path path_;
};

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the main window and the settings window now; tests that prepare the registry first
    // call it themselves.
    void build();
    // Handles messages, as the loop would, until `done` holds or the time is up.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));
    void pump() { app.processMessages(); }
    // Delivers a key press to the focused control through the application's loop; with Alt held it
    // comes as the system sends such keys, WM_SYSKEYDOWN with Alt's bit set.
    void pressKey(WPARAM key, bool withAlt = false);
    // Waits for the run started by the start button to end.
    void finishRun();

    Application app;
    settings::MemoryRegistry registry;
    std::unique_ptr<settings::SettingsStore> store;
    std::unique_ptr<FileSystem> realFs;
    std::unique_ptr<VolumeNameFs> fs;
    ScriptedDialogs dialogs;
    int processEnds = 0;
    testing::FixedRights rights;
    testing::FixedPrograms programs;
    std::vector<std::wstring> openedDocuments;  // each document opened through the shell
    DWORD openDocumentError = 0;                // what opening one answers
    std::wstring programFolder;                 // where the guide is looked for
    std::vector<std::wstring> restarts;  // the arguments of each restart as administrator
    bool restartStarts = true;            // whether the player lets the copy start
    bool runsAsAdministrator = false;     // whether this copy was started as administrator
    MemoryRegistryReader steamRegistry;   // what «Найти игры…» reads of Steam's records: nothing unless set
    FindOptions findOptions;              // how it searches; set before build()
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<SettingsWindow> settingsWindow;
};

std::wstring className(HWND hwnd);
std::wstring windowText(HWND hwnd);
RECT rectInParent(HWND hwnd);
// Left, top, right, bottom: comparable in one expectation, printed readably when it fails.
inline std::array<LONG, 4> edges(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
LOGFONTW fontOf(HWND hwnd);
std::vector<HWND> childrenInZOrder(HWND parent);

}  // namespace tandemir::ui::test
