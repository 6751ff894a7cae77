/*
 * Runs the main and settings windows inside a test, with outside effects replaced by recorders and
 * scripted answers. SetUp wraps the platform file system, build wires both windows to the
 * fixture's members, and TearDown takes them apart in reverse once a run in progress has been
 * waited for. A test queues dialog answers before it acts, drives the windows with pressKey or
 * pumpUntil, then inspects what was recorded. VolumeNameFs hands out folders wrapped in
 * ReplaceHook, so a test can fake the free space or step in during a replacement.
 */
#include "UiFixture.h"

#include <fstream>
#include <thread>

namespace tandemir::ui::test {

void ScriptedDialogs::message(HWND owner, const std::wstring& text, const std::wstring& caption, UINT icon) {
    // The positions start at -1 so that a message shown with no window set differs from one shown
    // at progress 0.
    ShownMessage shown{owner, text, caption, icon, false, false, -1, -1};
    if (window) {
        shown.mainEnabled = window->isEnabled();
        shown.startEnabled = window->startButton.isEnabled();
        shown.progressPosition = window->progressBar.position();
        shown.progressMaximum = window->progressBar.maximum();
    }
    // Stored before the hook runs, so a hook that looks at messages already finds this one there.
    messages.push_back(shown);
    if (onMessage) onMessage(shown);
}

bool ScriptedDialogs::ask(HWND owner, const std::wstring& text, const std::wstring& caption, UINT icon) {
    // Of the window's state only the main window's enabled flag is taken; the start button and
    // progress fields stay false and -1.
    questions.push_back({owner, text, caption, icon, window && window->isEnabled(), false, -1, -1});
    if (askAnswers.empty()) return false;
    const bool yes = askAnswers.front();
    askAnswers.pop_front();
    return yes;
}

bool ScriptedDialogs::messageWithDetails(HWND owner, const std::wstring& text, const std::wstring& caption,
                                         UINT icon) {
    message(owner, text, caption, icon);
    // onMessage has already run inside message() and was given false here; only the stored entry
    // is marked.
    messages.back().offeredDetails = true;
    if (detailsAnswers.empty()) return false;
    const bool details = detailsAnswers.front();
    detailsAnswers.pop_front();
    return details;
}

std::wstring ScriptedDialogs::chooseSaveFile(HWND owner, const std::wstring& title, const std::wstring& suggestedName) {
    saveRequests.push_back({owner, title, suggestedName});
    if (saveAnswers.empty()) return {};
    std::wstring answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

std::wstring ScriptedDialogs::chooseFolder(HWND owner, const std::wstring& title, const std::wstring& initial) {
    folderRequests.push_back({owner, title, initial});
    if (folderAnswers.empty()) return {};
    std::wstring answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

// The process id keeps test programs running side by side apart, and the counter keeps objects
// within one process apart: process 1234 gets tandemir-ui-1234-1, then tandemir-ui-1234-2. Ids are
// reused by the system, so a folder left by an earlier process is removed first.
TempFolder::TempFolder() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            (L"tandemir-ui-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    // The overload with an error code does not throw on a file-system error, such as a file still
    // held open; an exception leaving a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::file(const std::wstring& relative, const std::string& content) {
    const auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    // The stream is a temporary, so the file is closed at the end of this statement and can be
    // opened or locked by the caller. Binary mode keeps "\n" from becoming "\r\n", so the size on
    // disk equals content.size().
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

std::filesystem::path TempFolder::folder(const std::wstring& relative) {
    const auto p = path_ / relative;
    std::filesystem::create_directories(p);
    return p;
}

void UiFixture::SetUp() {
    app.initialize();
    app.setTitle(L"Тандемир");
    realFs = makePlatformFileSystem();
    // Built over *realFs, which therefore has to exist first and stay alive as long as this
    // wrapper is used.
    fs = std::make_unique<VolumeNameFs>(*realFs);
}

// The order follows the references: the store before the main window, the main window before the
// settings window. The callbacks capture the fixture, so restartStarts, runsAsAdministrator and
// openDocumentError may still be changed after this call and are read at the moment of use.
void UiFixture::build() {
    store = std::make_unique<settings::SettingsStore>(registry.access());
    mainWindow = std::make_unique<MainWindow>(MainWindowContext{.app = app,
                                                                .fs = *fs,
                                                                .settings = *store,
                                                                .dialogs = dialogs,
                                                                .endProcess = [this] { ++processEnds; },
                                                                .runningPrograms = &programs,
                                                                .folderRights = &rights,
                                                                .restartAsAdministrator =
                                                                    [this](const std::wstring& arguments) {
                                                                        restarts.push_back(arguments);
                                                                        return restartStarts;
                                                                    },
                                                                .runsAsAdministrator =
                                                                    [this] { return runsAsAdministrator; },
                                                                .openDocument =
                                                                    [this](const std::wstring& path) {
                                                                        openedDocuments.push_back(path);
                                                                        return openDocumentError;
                                                                    },
                                                                .programFolder = programFolder,
                                                                .registry = &steamRegistry,
                                                                .findOptions = findOptions});
    // Set before the window is shown, so that a message raised while showing it already records
    // the window's state.
    dialogs.window = mainWindow.get();
    app.setMainForm(mainWindow.get());
    settingsWindow = std::make_unique<SettingsWindow>(SettingsWindowContext{.app = app, .mainWindow = *mainWindow});
    mainWindow->setSettingsWindow(settingsWindow.get());
    mainWindow->showCentred();
    ::SetForegroundWindow(mainWindow->hwnd());
    pump();
}

// A run is waited for while its window still exists. The settings window goes first because it was
// given a reference to the main window, and the application's pointer is cleared so that it does
// not keep a destroyed form. The last pump handles messages still queued.
void UiFixture::TearDown() {
    if (mainWindow && mainWindow->runInProgress()) finishRun();
    // Under Wine without a window manager, taking down the active window costs about 2 s.
    settingsWindow.reset();
    mainWindow.reset();
    dialogs.window = nullptr;
    app.setMainForm(nullptr);
    pump();
}

bool UiFixture::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // The wait below ends after 20 ms even without input, so a condition changed by another
        // thread that posts nothing is still noticed. The condition is tested before the clock, so
        // one that came true during the last pump counts even if the limit has passed.
        if (std::chrono::steady_clock::now() > end) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pump();
    }
    return true;
}

void UiFixture::pressKey(WPARAM key, bool withAlt) {
    // GetFocus is null when no window of this thread has the keyboard focus; the active window
    // then takes the key.
    HWND target = ::GetFocus();
    if (!target) target = ::GetActiveWindow();
    ASSERT_NE(target, nullptr) << "no window has the focus";
    // Bit 29 is the context code, set while Alt is down. The low bit is a repeat count of 1, and
    // the 0xC0000000 part of the key-up marks the key as previously down and now released.
    const LPARAM alt = withAlt ? LPARAM{1} << 29 : 0;
    ::PostMessageW(target, withAlt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | alt);
    ::PostMessageW(target, withAlt ? WM_SYSKEYUP : WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u) | alt);
    pump();
}

void UiFixture::finishRun() {
    // A fatal assertion leaves only this function; the calling test goes on unless it checks for
    // the failure itself.
    ASSERT_TRUE(pumpUntil([this] { return !mainWindow->runInProgress(); })) << "the run did not end";
}

std::wstring className(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    return name;
}

std::wstring windowText(HWND hwnd) {
    // The extra element is for the terminator GetWindowTextW writes: for "Start" the buffer holds
    // 6, the call returns 5, and the text is cut to 5.
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Both corners are mapped from screen to the parent's client coordinates in one call. With no
// parent or owner they stay screen coordinates.
RECT rectInParent(HWND hwnd) {
    RECT r;
    ::GetWindowRect(hwnd, &r);
    ::MapWindowPoints(nullptr, ::GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LOGFONTW fontOf(HWND hwnd) {
    LOGFONTW lf{};
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
    // A control using the system font answers WM_GETFONT with null, and the zeroed structure is
    // returned.
    if (font) ::GetObjectW(font, sizeof(lf), &lf);
    return lf;
}

std::vector<HWND> childrenInZOrder(HWND parent) {
    std::vector<HWND> children;
    // Direct children only, topmost first.
    for (HWND c = ::GetWindow(parent, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    return children;
}

namespace {

// Calls the hook before each replacement puts its new name in place (by an exchange, or a rename
// where the volume has none).
class ReplaceHook final : public PassThroughGameFolders {
public:
    // Holds references to the file system's hook and free-space fields, so a test can change them
    // after the folder was opened; the folder must not outlive that file system.
    ReplaceHook(std::unique_ptr<GameFolders> inner, std::function<void()>& hook, std::optional<std::uint64_t>& freeBytes)
        : PassThroughGameFolders(std::move(inner)), hook_(hook), freeBytes_(freeBytes) {}
    std::optional<VolumeSpace> freeSpace(std::size_t root, FsStatus* why) override {
        auto space = PassThroughGameFolders::freeSpace(root, why);
        // Only a successful query is altered, so a real failure still reaches the caller. A set
        // value of 0 counts and simulates a full volume.
        if (space && freeBytes_) space->freeBytes = *freeBytes_;
        return space;
    }
    FsStatus exchange(const Path& a, const Path& b) override {
        // Where the volume has no exchange (Windows), the rename that follows puts the name in place.
        const FsStatus status = PassThroughGameFolders::exchange(a, b);
        // NotSupported is left to the rename that follows, otherwise one replacement would call
        // the hook twice.
        if (status.kind != FsStatus::Kind::NotSupported && hook_) hook_();
        return status;
    }
    FsStatus renameFile(const Path& from, const Path& to) override {
        // Renames to a name ending in "=" go through without the hook.
        if (hook_ && !to.ends_with("=")) hook_();
        return PassThroughGameFolders::renameFile(from, to);
    }

private:
    std::function<void()>& hook_;
    std::optional<std::uint64_t>& freeBytes_;
};

}  // namespace

std::unique_ptr<GameFolders> VolumeNameFs::openGameFolders(std::span<const Path> roots) {
    return std::make_unique<ReplaceHook>(PassThroughFileSystem::openGameFolders(roots), onReplace, freeBytes);
}

std::unique_ptr<GameFolders> openFolder(FileSystem& fs, const std::filesystem::path& folder) {
    // Falls back to the path as given when the folder cannot be resolved. The span covers this one
    // local, so it is valid only during the call below.
    const Path resolved = fs.resolveFolder(narrow(folder.wstring())).value_or(narrow(folder.wstring()));
    return fs.openGameFolders(std::span<const Path>(&resolved, 1));
}

std::optional<FileIdentity> identityOn(FileSystem& fs, const std::filesystem::path& file) {
    const auto folder = openFolder(fs, file.parent_path());
    // The path is built from the root as the opened folder spells it, which may differ from the
    // spelling in file.
    return folder->identify(folder->roots().front() + "\\" + narrow(file.filename().wstring()));
}

}  // namespace tandemir::ui::test
