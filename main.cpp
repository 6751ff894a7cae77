// The program's entry: application object, main window, settings window, message loop.
#include <windows.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <shellapi.h>

#include "base/ProcessRights.h"
#include "base/UniqueHandle_win.h"

#include "engine/fs/FileSystem.h"
#include "engine/fs/FolderRights.h"
#include "engine/fs/RunningPrograms.h"
#include "settings/SettingsStore.h"
#include "ui/Application.h"
#include "ui/MainWindow.h"
#include "ui/RestartArguments.h"
#include "ui/SettingsWindow.h"
#include "ui/Texts.h"
#include "ui/UserDialogs.h"

namespace {

// Process-wide, created before the application starts and never freed: the exit path ends the
// process without unwinding, possibly while a run's worker still uses them.
tandemir::settings::SettingsStore& settingsStore() {
    static auto* store = new tandemir::settings::SettingsStore(tandemir::settings::makeWindowsRegistryAccess());
    return *store;
}
tandemir::FileSystem& fileSystem() {
    static auto* fs = tandemir::makePlatformFileSystem().release();
    return *fs;
}
tandemir::RunningPrograms& runningPrograms() {
    static auto* programs = tandemir::makePlatformRunningPrograms().release();
    return *programs;
}
tandemir::FolderRights& folderRights() {
    static auto* rights = tandemir::makePlatformFolderRights().release();
    return *rights;
}
const bool processWideReady = (settingsStore(), fileSystem(), runningPrograms(), folderRights(), true);

// What ShellExecuteExW is asked to do; it hands back what the shell said in the same struct.
SHELLEXECUTEINFOW shellRequest(const wchar_t* verb, const wchar_t* file, const wchar_t* parameters, ULONG mask) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = mask;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWNORMAL;
    return info;
}

// The shell's "runas": Windows asks the player for administrator rights, and the copy started
// opens with the slots and option passed on its command line.
bool restartAsAdministrator(const std::wstring& arguments) {
    std::wstring program(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0 || length >= program.size()) return false;
    program.resize(length);
    SHELLEXECUTEINFOW info = shellRequest(L"runas", program.c_str(), arguments.c_str(), SEE_MASK_NOASYNC);
    return ::ShellExecuteExW(&info) != FALSE;
}

// The guide opens in whatever program Windows opens text files with (Notepad, unless the player
// chose another); where none is set (one uninstalled since, or a Wine prefix), in Notepad itself.
DWORD openDocument(const std::wstring& path) {
    SHELLEXECUTEINFOW info = shellRequest(L"open", path.c_str(), nullptr, SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI);
    if (::ShellExecuteExW(&info)) return 0;
    const DWORD error = ::GetLastError();
    if (error != ERROR_NO_ASSOCIATION && reinterpret_cast<INT_PTR>(info.hInstApp) != SE_ERR_NOASSOC) return error;
    const std::wstring quoted = L"\"" + path + L"\"";
    SHELLEXECUTEINFOW notepad =
        shellRequest(nullptr, L"notepad.exe", quoted.c_str(), SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI);
    return ::ShellExecuteExW(&notepad) ? 0 : ::GetLastError();
}

std::optional<tandemir::settings::Settings> settingsFromCommandLine() {
    int count = 0;
    tandemir::UniqueLocalMemory<LPWSTR> arguments(::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!arguments || count < 2) return std::nullopt;
    return tandemir::ui::settingsFromArguments(std::vector<std::wstring>(arguments.get() + 1, arguments.get() + count));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace tandemir::ui;
    (void)processWideReady;
    Application app;
    try {
        app.initialize();
        app.setTitle(texts::kApplicationTitle);
        // Not unwound: saveSettingsAndExit ends the process while they are still in use.
        auto* mainWindow = new MainWindow({.app = app,
                                           .fs = fileSystem(),
                                           .settings = settingsStore(),
                                           .dialogs = systemDialogs(),
                                           // At once, without the runtime's exit routines: a run's
                                           // worker may still be using what they would destroy.
                                           .endProcess = [] { ::ExitProcess(0); },
                                           .runningPrograms = &runningPrograms(),
                                           .folderRights = &folderRights(),
                                           .restartAsAdministrator = restartAsAdministrator,
                                           .runsAsAdministrator = tandemir::runsAsAdministrator,
                                           .startWith = settingsFromCommandLine(),
                                           .openDocument = openDocument});
        app.setMainForm(mainWindow);
        auto* settingsWindow = new SettingsWindow({.app = app, .mainWindow = *mainWindow});
        mainWindow->setSettingsWindow(settingsWindow);
        mainWindow->showCentred();
        app.run();
    } catch (...) {
        app.showException(std::current_exception());
    }
    return 0;
}
