#include "MainWindow.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "RestartArguments.h"
#include "SettingsWindow.h"
#include "Texts.h"
#include "WindowThread.h"
#include "WorkReport.h"
#include "base/WinText_win.h"
#include "engine/fs/VolumeRules.h"
#include "engine/game/Detach.h"
#include "engine/game/SpaceReport.h"
#include "engine/link/ResourceCategories.h"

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

namespace {

// A work's messages as the window shows them; its completion message put together by `complete`.
class WindowMessages final : public SyncMessages {
public:
    using Show = std::function<void(const std::string&)>;
    using ShowCompletion = std::function<void(const Completion&)>;
    using Complete = std::function<std::optional<Completion>(const RunCounts& counts)>;
    WindowMessages(Show showError, Show showNeedsAdministrator, ShowCompletion showCompletion, Complete complete)
        : showError_(std::move(showError)),
          showNeedsAdministrator_(std::move(showNeedsAdministrator)),
          showCompletion_(std::move(showCompletion)),
          complete_(std::move(complete)) {}

    void showError(const std::string& text) override { showError_(text); }
    void showNeedsAdministrator(const std::string& text) override { showNeedsAdministrator_(text); }
    void showDone(const RunCounts& counts) override {
        if (auto completion = complete_(counts)) showCompletion_(*completion);
    }
private:
    Show showError_;
    Show showNeedsAdministrator_;
    ShowCompletion showCompletion_;
    Complete complete_;
};

// Work that shows no completion message of the engine's: its result decides what comes next.
std::optional<Completion> noCompletion(const RunCounts&) { return std::nullopt; }

}  // namespace

// The worker's effects, carried out on the window's thread while the worker waits.
class MainWindow::Effects final : public SyncProgress {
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
    void showError(const std::string& text) {
        show([&] {
            form_.context_.dialogs.message(form_.hwnd(), widen(text), texts::kErrorCaption, MB_ICONERROR);
        });
    }
    void showNeedsAdministrator(const std::string& text) {
        show([&] {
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
    // The message at the end; where it has a list behind it, "Подробнее…" opens the list once the
    // worker has ended.
    void showCompletion(const Completion& completion) {
        show([&] {
            const wchar_t* caption = completion.warning ? texts::kWarningCaption : texts::kInfoCaption;
            const UINT icon = completion.warning ? MB_ICONWARNING : MB_ICONINFORMATION;
            UserDialogs& dialogs = form_.context_.dialogs;
            if (completion.listText.empty()) {
                dialogs.message(form_.hwnd(), completion.text, caption, icon);
            } else if (dialogs.messageWithDetails(form_.hwnd(), completion.text, caption, icon)) {
                form_.afterWork_ = [&form = form_, list = completion.list, text = completion.listText]() mutable {
                    form.listWindow().open(list, std::move(text));
                };
            }
        });
    }
    // The engine's messages, shown here; the completion message put together by `complete`.
    WindowMessages messages(WindowMessages::Complete complete) {
        return {[this](const std::string& text) { showError(text); },
                [this](const std::string& text) { showNeedsAdministrator(text); },
                [this](const Completion& completion) { showCompletion(completion); }, std::move(complete)};
    }
    // A call made on the window's thread while the worker waits.
    void carry(const std::function<void()>& call) { onWindow(call); }
    // What the window opens once the worker has ended.
    void afterwards(std::function<void()> call) {
        onWindow([&] { form_.afterWork_ = std::move(call); });
    }
    void finished(std::exception_ptr error) {
        onWindow([&] { form_.runEnded(error); });
    }

private:
    void show(const std::function<void()>& message) {
        onWindow([&] {
            // A work's message comes before it changes anything or once it has: from here on a
            // close has nothing to wait for.
            form_.advance(RunEvent::MessageShown);
            // The program is ending: the work stopped, or finished just as the close came.
            if (form_.closePending()) return;
            message();
        });
    }
    // The worker only hands calls over; the form is touched on its own thread.
    void onWindow(const std::function<void()>& call) { runOnWindowThread(window_, call); }

    MainWindow& form_;
    HWND window_;
};

namespace {

// The space report walks the folders together, then each one alone for its share on disk: the same
// walk twice over, one bar for both. Each walk sets its own length; the first one's, doubled, is
// the whole.
class TwoWalksOneBar final : public SyncProgress {
public:
    explicit TwoWalksOneBar(SyncProgress& bar) : bar_(bar) {}
    void setProgress(int maximum, int position) override {
        if (started_) return;
        started_ = true;
        bar_.setProgress(2 * maximum, position);
    }
    void stepProgress() override { bar_.stepProgress(); }
    void lock() override {}
    void unlock() override {}

private:
    SyncProgress& bar_;
    bool started_ = false;
};

std::wstring folderOfThisProgram() {
    std::wstring program(32768, L'\0');
    const DWORD length = ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length == 0 || length >= program.size()) return {};
    program.resize(length);
    return program.substr(0, program.find_last_of(L'\\'));
}

}  // namespace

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
    const auto service = menu.addDropDown(
        texts::kServiceMenu, {{texts::kPreviewItem, [this] { startPreview(); }},
                              {texts::kSpaceItem, [this] { startSpaceReport(); }},
                              {texts::kDetachItem, [this] { chooseGameToDetach(); }},
                              {texts::kFindGamesItem, [this] { startFindGames(); }},
                              {L"-", nullptr},
                              {texts::kVerifyContentItem, [this] { toggleVerifyContent(); }},
                              {texts::kWithDownloadsItem, [this] { setWithDownloads(!withDownloads()); }},
                              {L"-", nullptr},
                              {texts::kGuideItem, [this] { showGuide(); }}});
    previewItem = service[0];
    spaceItem = service[1];
    detachItem = service[2];
    findGamesItem = service[3];
    serviceSeparatorItem = service[4];
    verifyContentItem = service[5];
    withDownloadsItem = service[6];
    guideSeparatorItem = service[7];
    guideItem = service[8];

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

    listWindow_ = std::make_unique<ListWindow>(ListWindowContext{.owner = *this, .dialogs = context_.dialogs});
    spaceWindow_ = std::make_unique<SpaceWindow>(SpaceWindowContext{.mainWindow = *this, .dialogs = context_.dialogs});
    detachChoiceWindow_ = std::make_unique<DetachChoiceWindow>(
        DetachChoiceContext{.mainWindow = *this, .chosen = [this](int n) { planDetach(n); }});
    findGamesWindow_ = std::make_unique<FindGamesWindow>(FindGamesContext{
        .mainWindow = *this,
        .dialogs = context_.dialogs,
        .fs = context_.fs,
        .slots = [this] { return snapshot(); },
        .fill = [this](int n, const Path& folder) { fillSlot(n, folder); },
        .stop = [this] {
            if (stopRequest_) stopRequest_->store(true);
        },
        .withDownloads = [this] { return withDownloads(); },
        .setWithDownloads = [this](bool on) { setWithDownloads(on); }});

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
    // Only ever turned on here: the options start off.
    if (stored.deleteZtmp) context_.app.setDeleteZtmp(true);
    if (stored.verifyContent) menu.setChecked(verifyContentItem, true);
    if (stored.withDownloads) menu.setChecked(withDownloadsItem, true);
}

settings::Settings MainWindow::shownSettings() const {
    settings::Settings shown;
    for (int n = 1; n <= kSlotCount; ++n) {
        shown.slots.at(static_cast<size_t>(n - 1)) = {slot(n).checkBox.checked(), narrow(slot(n).folderField.text())};
    }
    shown.deleteZtmp = context_.app.deleteZtmp();
    shown.verifyContent = verifyContent();
    shown.withDownloads = withDownloads();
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
        context_.dialogs.message(hwnd(), texts::noGameMessage(folder), texts::kErrorCaption, MB_ICONERROR);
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

SyncOptions MainWindow::runOptions() const {
    return {.deleteZtmp = context_.app.deleteZtmp(),
            .verifyContent = verifyContent(),
            .withDownloads = withDownloads(),
            .runningPrograms = context_.runningPrograms,
            .folderRights = context_.folderRights};
}

void MainWindow::startWork(Work work) {
    // The window is disabled only once the checks have passed; until then the phase keeps a second
    // press from starting a second worker.
    if (phase_ != RunPhase::Idle) return;
    auto effects = std::make_shared<Effects>(*this, hwnd());
    stopRequest_ = std::make_shared<std::atomic<bool>>(false);
    // The worker holds the flag as long as it runs, whatever becomes of the window.
    auto stopRequest = stopRequest_;
    focusAtStart_ = ::GetFocus();
    if (focusAtStart_ && !::IsChild(hwnd(), focusAtStart_)) focusAtStart_ = nullptr;
    afterWork_ = nullptr;
    advance(RunEvent::Started);
    try {
        std::thread([work = std::move(work), effects, stopRequest] {
            std::exception_ptr error;
            try {
                work(*effects, *stopRequest);
            } catch (...) {
                error = std::current_exception();
            }
            try {
                effects->finished(error);
            } catch (...) {
            }
        }).detach();
    } catch (...) {
        // No thread, no work; nothing to report.
        advance(RunEvent::NotStarted);
    }
}

void MainWindow::startRun() {
    // The options are taken now, so the settings window cannot change them under a run either.
    const SlotSnapshot slots = snapshot();
    const SyncOptions options = runOptions();
    FileSystem& fs = context_.fs;
    startWork([slots, options, &fs](Effects& effects, const std::atomic<bool>& stopRequest) {
        EveryFailure failures;
        WindowMessages messages =
            effects.messages([&](const RunCounts& counts) { return runCompletion(counts, failures); });
        SyncOptions stoppable = options;
        stoppable.stopRequest = &stopRequest;
        SyncWorker(slots, stoppable, fs, effects, messages, failures);
    });
}

void MainWindow::startPreview() {
    const SlotSnapshot slots = snapshot();
    const SyncOptions options = runOptions();
    FileSystem& fs = context_.fs;
    startWork([slots, options, &fs](Effects& effects, const std::atomic<bool>& stopRequest) {
        // The same run against a file system that records instead of acting, as tandemir-cli
        // --dry-run makes it: its checks, its locks, its refusals.
        PlannedChanges planned;
        EveryFailure failures;
        WindowMessages messages =
            effects.messages([&](const RunCounts& counts) { return previewCompletion(counts, planned, failures); });
        SyncOptions stoppable = options;
        stoppable.stopRequest = &stopRequest;
        stoppable.dryRun = true;
        stoppable.changes = &planned;
        SyncWorker(slots, stoppable, fs, effects, messages, failures);
    });
}

void MainWindow::startSpaceReport() {
    if (phase_ != RunPhase::Idle) return;
    std::vector<MarkedFolder> folders;
    std::vector<int> slots;
    for (int n = 1; n <= kSlotCount; ++n) {
        if (!slot(n).checkBox.checked()) continue;
        folders.push_back({.slot = n, .typed = narrow(slot(n).folderField.text())});
        slots.push_back(n);
    }
    if (folders.empty()) {
        context_.dialogs.message(hwnd(), texts::kNoFolderMarkedMessage, texts::kErrorCaption, MB_ICONERROR);
        return;
    }
    FileSystem& fs = context_.fs;
    startWork([this, folders, slots, &fs](Effects& effects, const std::atomic<bool>&) {
        // Reads listings only and changes nothing: the window stays as it is while it counts, and a
        // close ends the program at once.
        TwoWalksOneBar bar(effects);
        EveryFailure failures;
        const SpaceReportResult together = reportSpace(folders, fs, bar, failures);
        if (together.outcome == SyncOutcome::Refused) {
            effects.showError(together.message);
            return;
        }
        SpaceFigures figures{.report = together.report, .slots = slots};
        // A game's share on disk is what its folder alone takes: each file by the part of its names
        // that lie in that folder.
        LinkObserver quiet;
        for (const FolderSpace& folder : together.report.folders) {
            figures.shares.push_back(reportSpace(numbered({folder.folder}), fs, bar, quiet).report.diskBytes);
        }
        figures.failureCount = together.counts.failureCount;
        figures.failureLines = failures.lines(together.counts);
        effects.afterwards([this, figures = std::move(figures)]() mutable { spaceWindow().open(std::move(figures)); });
    });
}

void MainWindow::chooseGameToDetach() {
    if (phase_ != RunPhase::Idle) return;
    const SlotSnapshot slots = snapshot();
    const bool anyMarked = std::any_of(slots.begin(), slots.end(), [](const SlotState& s) { return s.checked; });
    if (!anyMarked) {
        context_.dialogs.message(hwnd(), texts::kNoFolderMarkedMessage, texts::kErrorCaption, MB_ICONERROR);
        return;
    }
    detachChoiceWindow().open(slots);
}

void MainWindow::planDetach(int n) {
    const Path folder = narrow(slot(n).folderField.text());
    FileSystem& fs = context_.fs;
    RunningPrograms* programs = context_.runningPrograms;
    FolderRights* rights = context_.folderRights;
    startWork([this, n, folder, &fs, programs, rights](Effects& effects, const std::atomic<bool>& stopRequest) {
        // The plan is the work's own dry run: the same checks, the lock, the bytes needed against
        // the free space (refused where they do not fit), and nothing changed.
        WindowMessages messages = effects.messages(noCompletion);
        DetachObserver quiet;
        // A game running from the folder, or rights this process lacks there, refuse it as a run.
        const DetachOptions options{
            .dryRun = true, .stopRequest = &stopRequest, .runningPrograms = programs, .folderRights = rights};
        const DetachResult plan = detachGameFolder(folder, options, fs, effects, messages, quiet);
        if (plan.outcome != SyncOutcome::Completed) return;
        effects.afterwards([this, n, folder, files = plan.filesToCopy, needed = plan.bytesNeeded,
                            free = plan.freeBytes] { confirmDetach(n, folder, files, needed, free); });
    });
}

void MainWindow::confirmDetach(int n, const Path& folder, std::uint64_t files, std::uint64_t bytesNeeded,
                               std::uint64_t freeBytes) {
    UserDialogs& dialogs = context_.dialogs;
    if (files == 0) {
        dialogs.message(hwnd(), texts::nothingToDetachMessage(n), texts::kInfoCaption, MB_ICONINFORMATION);
        return;
    }
    int firstMarked = 0;
    for (int k = kSlotCount; k >= 1; --k) {
        if (slot(k).checkBox.checked()) firstMarked = k;
    }
    const std::wstring question =
        texts::detachConfirmation(n, widen(folder), files, widen(russianSizeWithBytes(bytesNeeded)),
                                  widen(russianSizeWithBytes(freeBytes)), n == firstMarked);
    // Copies are not undone by a click: Enter answers "Нет".
    if (!dialogs.ask(hwnd(), question, texts::kDetachConfirmCaption, MB_ICONQUESTION | MB_DEFBUTTON2)) return;
    FileSystem& fs = context_.fs;
    RunningPrograms* programs = context_.runningPrograms;
    FolderRights* rights = context_.folderRights;
    startWork([n, folder, &fs, programs, rights](Effects& effects, const std::atomic<bool>& stopRequest) {
        WindowMessages messages = effects.messages(noCompletion);
        // Told as they come, to keep the failures beyond those the result keeps.
        struct Failures final : DetachObserver {
            EveryFailure every{WorkKind::Detach};
            void onFailure(const RunFailure& failure) override { every.onFailure(failure); }
        } failures;
        const DetachOptions options{.stopRequest = &stopRequest, .runningPrograms = programs, .folderRights = rights};
        const DetachResult result = detachGameFolder(folder, options, fs, effects, messages, failures);
        // Its message needs the result's figures, which the engine's own completion call does not
        // carry: shown once the work has returned, the folder unlocked.
        if (result.outcome == SyncOutcome::Completed) effects.showCompletion(detachCompletion(result, failures.every));
    });
}

void MainWindow::toggleVerifyContent() { menu.setChecked(verifyContentItem, !verifyContent()); }

bool MainWindow::verifyContent() const { return menu.isChecked(verifyContentItem); }

void MainWindow::setWithDownloads(bool on) { menu.setChecked(withDownloadsItem, on); }

bool MainWindow::withDownloads() const { return menu.isChecked(withDownloadsItem); }

void MainWindow::fillSlot(int n, const Path& folder) {
    slot(n).folderField.setText(widen(folder));
    slot(n).checkBox.setChecked(true);
    onSlotToggled(n);
}

void MainWindow::startFindGames() {
    if (phase_ != RunPhase::Idle) return;
    RegistryReader* registry = context_.registry;
    if (!registry) {
        if (!platformRegistry_) platformRegistry_ = makePlatformRegistryReader();
        registry = platformRegistry_.get();
    }
    const FindOptions options = context_.findOptions;
    findGamesWindow().openSearching(options);
    FileSystem& fs = context_.fs;
    startWork([this, options, registry, &fs](Effects& effects, const std::atomic<bool>& stopRequest) {
        // Reads only: the window stays as it is while the search goes on, and a close ends the
        // program at once.
        class Progress final : public FindProgress {
        public:
            Progress(MainWindow& form, Effects& effects) : form_(form), effects_(effects) {}
            void onWalk(std::uint64_t foldersLooked, const Path&) override {
                effects_.carry([&] { form_.findGamesWindow().showProgress(foldersLooked); });
            }

        private:
            MainWindow& form_;
            Effects& effects_;
        } progress(*this, effects);
        FindOptions stoppable = options;
        stoppable.stop = &stopRequest;
        FindResult result = findGames(fs, *registry, stoppable, progress);
        effects.afterwards([this, options, result = std::move(result)]() mutable {
            // Closed meanwhile: the player wants none of it.
            if (findGamesWindow().isVisible()) findGamesWindow().showResult(std::move(result), options);
        });
    });
}

void MainWindow::showGuide() {
    const std::wstring folder = context_.programFolder.empty() ? folderOfThisProgram() : context_.programFolder;
    const std::wstring guide = folder + L"\\" + texts::kGuideFileName;
    const DWORD attributes = ::GetFileAttributesW(guide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        context_.dialogs.message(hwnd(), texts::guideMissingMessage(guide), texts::kErrorCaption, MB_ICONERROR);
        return;
    }
    const DWORD error = context_.openDocument ? context_.openDocument(guide) : ERROR_NO_ASSOCIATION;
    if (error != 0) {
        context_.dialogs.message(hwnd(), texts::guideNotOpenedMessage(guide, widen(systemErrorText(static_cast<int>(error)))),
                                 texts::kErrorCaption, MB_ICONERROR);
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
    std::function<void()> afterwards = std::exchange(afterWork_, nullptr);
    if (error) context_.app.showException(error);
    if (closePending()) {
        saveSettingsAndExit();
        return;
    }
    if (afterwards && !error) afterwards();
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
