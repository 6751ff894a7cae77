/*
 * Shows the progress of a game search, then its results as rows with check boxes, and puts the
 * chosen folders into slots. openSearching() clears the old result and shows the window,
 * showProgress() updates the status line, and showResult() stores the result and fills the rows.
 * markSlots() compares the rows with the current slots and sets slotOfRow_, whose size is also the
 * number of rows that layOut() shows, so it has to run before layOut(). fillSlots() works out
 * which slots may change, asks where needed, and only then calls the fill callback.
 */
#include "FindGamesWindow.h"

#include <algorithm>
#include <set>
#include <utility>

#include "Texts.h"
#include "base/WinText_win.h"
#include "engine/find/FindReport.h"
#include "engine/fs/PathText.h"

namespace tandemir::ui {
namespace {

// Layout at 96 DPI.
constexpr int kMargin = 8;
constexpr int kLine = 13;
constexpr int kRowsTop = 28;
constexpr int kRowHeight = 34;  // the folder's box, its details and a gap
constexpr int kButtonWidth = 90;
constexpr int kWideButtonWidth = 130;
constexpr int kButtonHeight = 25;

int textWidth() { return FindGamesWindow::kWidth - 2 * kMargin; }

// duration_cast cuts towards zero, so a fraction of a second is dropped from the limit shown.
int limitSeconds(const FindOptions& options) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(options.walkTimeLimit).count());
}

// "D:\": the drive a run compares, its letter in upper case.
std::string driveOf(const Path& folder) {
    // "d:\games" gives "D:\". fillSlots() counts distinct drives in a set, where "d:\" and "D:\"
    // would otherwise be two. An empty path gives an empty string.
    std::string drive = folder.substr(0, 3);
    if (!drive.empty() && drive[0] >= 'a' && drive[0] <= 'z') drive[0] = static_cast<char>(drive[0] - 'a' + 'A');
    return drive;
}

// Slots 2 and 5 become "№2, №5".
std::wstring slotList(const std::vector<int>& slots) {
    std::wstring text;
    for (int n : slots) text += (text.empty() ? L"№" : L", №") + std::to_wstring(n);
    return text;
}

}  // namespace

// The zero positions and the height of 100 are provisional: layOut() places the controls and sets
// the client height each time the window's state changes.
FindGamesWindow::FindGamesWindow(FindGamesContext context) : context_(std::move(context)) {
    create({.caption = texts::kFindGamesCaption,
            .width = kWidth,
            .height = 100,
            .style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
            .owner = context_.mainWindow.hwnd(),
            .keyPreview = true,
            .icon = reinterpret_cast<HICON>(::SendMessageW(context_.mainWindow.hwnd(), WM_GETICON, ICON_BIG, 0))});
    setFont(makeFont({.face = L"MS Sans Serif", .height = -11}));
    statusLabel.create(*this, {.bounds = {kMargin, 8, textWidth(), kLine}});
    for (Row& row : rows) {
        row.choice.create(*this, {.bounds = {kMargin, 0, textWidth(), 17}});
        row.details.create(*this, {.bounds = {kMargin + 18, 0, textWidth() - 18, kLine}});
    }
    moreLabel.create(*this, {.bounds = {kMargin, 0, textWidth(), kLine}});
    summaryLabel.create(*this, {.bounds = {kMargin, 0, textWidth(), 2 * kLine}, .wordWrap = true});
    skippedLabel.create(*this, {.bounds = {kMargin, 0, textWidth() - kButtonWidth - kMargin, kLine}});
    skippedButton.create(*this, {.bounds = {0, 0, kButtonWidth, kButtonHeight}, .caption = texts::kDetailsButton});
    downloadsHint.create(*this, {.bounds = {kMargin, 0, textWidth(), kLine}, .caption = texts::kDownloadsSuggestion});
    downloadsBox.create(*this, {.bounds = {kMargin, 0, textWidth(), 17}, .caption = texts::kWithDownloadsItem});
    fillButton.create(*this, {.bounds = {0, 0, kWideButtonWidth, kButtonHeight}, .caption = texts::kFillSlotsButton});
    closeButton.create(*this, {.bounds = {0, 0, kButtonWidth, kButtonHeight}, .caption = texts::kListCloseButton});
    skippedButton.onClick = [this] {
        std::wstring lines;
        for (const auto& skipped : result_.skipped) lines += widen(findSkipLine(skipped)) + L"\r\n";
        lines += L"\r\n" + widen(walkSummary(result_, options_)) + L"\r\n";
        // The list window is made on the first click and reused afterwards, with its text replaced
        // on each opening.
        if (!skippedList_) skippedList_ = std::make_unique<ListWindow>(ListWindowContext{*this, context_.dialogs});
        skippedList_->open(texts::kFindSkippedList, std::move(lines));
    };
    downloadsBox.onClick = [this] { context_.setWithDownloads(downloadsBox.checked()); };
    fillButton.onClick = [this] { fillSlots(); };
    // While the search goes on the button stops it, and what it found so far is shown.
    closeButton.onClick = [this] {
        // Stopping leaves searching_ set: the window stays in its searching state until
        // showResult() arrives with what was found.
        if (!searching_) close();
        else if (context_.stop) context_.stop();
    };
}

void FindGamesWindow::openSearching(const FindOptions& options) {
    options_ = options;
    result_ = {};
    slotOfRow_.clear();
    searching_ = true;
    statusLabel.setText(texts::findGamesSearching(limitSeconds(options_)));
    closeButton.setText(texts::kStopButton);
    // Laid out before centring, because layOut() sets the window's size.
    layOut();
    centreOver(context_.mainWindow.hwnd());
    context_.mainWindow.setEnabled(false);
    show(SW_SHOW);
    closeButton.focus();
}

void FindGamesWindow::showProgress(std::uint64_t foldersLooked) {
    // Progress that comes in after the result or after close() is dropped, so it cannot overwrite
    // the count of games found.
    if (searching_) statusLabel.setText(texts::findGamesProgress(foldersLooked, limitSeconds(options_)));
}

void FindGamesWindow::showResult(FindResult result, const FindOptions& options) {
    result_ = std::move(result);
    options_ = options;
    searching_ = false;
    statusLabel.setText(texts::gamesFound(result_.games.size()));
    closeButton.setText(texts::kListCloseButton);
    // With 15 games found, 12 get a row; the other 3 are only counted in moreLabel and cannot be
    // chosen here.
    const std::size_t shown = std::min(result_.games.size(), kMaxRows);
    for (std::size_t i = 0; i < shown; ++i) rows[i].choice.setText(widen(shownPath(result_.games[i].folder)));
    markSlots();
    // Rows that no slot holds start out checked. This needs slotOfRow_ from markSlots(), and stays
    // out of that method because it runs again after filling, when the player's remaining choices
    // must survive.
    for (std::size_t i = 0; i < shown; ++i) rows[i].choice.setChecked(slotOfRow_[i] == 0);
    moreLabel.setText(texts::moreFoundThanShown(shown, result_.games.size()));
    summaryLabel.setText(widen(walkSummary(result_, options_)));
    skippedLabel.setText(texts::findSkipped(result_.skippedCount));
    downloadsBox.setChecked(context_.withDownloads());
    layOut();
    if (shown != 0) fillButton.focus();
    else closeButton.focus();
}

void FindGamesWindow::markSlots() {
    const SlotSnapshot slots = context_.slots();
    const std::size_t shown = std::min(result_.games.size(), kMaxRows);
    slotOfRow_.assign(shown, 0);
    for (std::size_t i = 0; i < shown; ++i) {
        const FoundGame& game = result_.games[i];
        // The search stops at the first match, so when two slots hold the same folder the lower
        // number is shown. The folder must exist before it is compared, since a slot's field may
        // hold something other than a real folder.
        for (int n = 1; n <= kSlotCount && slotOfRow_[i] == 0; ++n) {
            const Path& folder = slots[static_cast<std::size_t>(n - 1)].folder;
            if (context_.fs.folderExists(folder) && sameFolder(context_.fs, game.folder, folder)) slotOfRow_[i] = n;
        }
        const int n = slotOfRow_[i];
        rows[i].details.setText(widen(foundGameDetails(game)) + (n != 0 ? texts::inSlot(n) : L""));
        rows[i].choice.setEnabled(n == 0);
        if (n != 0) rows[i].choice.setChecked(false);
    }
}

// Pairs the chosen rows, top to bottom, with slots in ascending order. Each question comes before
// the first fill, so a return on the way leaves the slots as they were.
void FindGamesWindow::fillSlots() {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < slotOfRow_.size(); ++i) {
        if (rows[i].choice.isEnabled() && rows[i].choice.checked()) chosen.push_back(i);
    }
    UserDialogs& dialogs = context_.dialogs;
    if (chosen.empty()) {
        dialogs.message(hwnd(), texts::kNothingChosenMessage, texts::kFindGamesCaption, MB_ICONINFORMATION);
        return;
    }
    const SlotSnapshot slots = context_.slots();
    // Free: no folder in the field ("не выбрана", or one that is gone). A slot that holds a folder
    // and is not marked is offered only when the free ones are too few; a marked one never.
    std::vector<int> into, unmarked;
    for (int n = 1; n <= kSlotCount; ++n) {
        const SlotState& slot = slots[static_cast<std::size_t>(n - 1)];
        if (!context_.fs.folderExists(slot.folder)) into.push_back(n);
        else if (!slot.checked) unmarked.push_back(n);
    }
    const std::size_t free = into.size();
    if (chosen.size() > free && !unmarked.empty()) {
        // Only as many as are missing are offered, lowest numbers first: with 5 games chosen, 3
        // free slots and 4 unmarked ones, the first 2 unmarked. The condition above keeps the
        // subtraction from wrapping around.
        unmarked.resize(std::min(unmarked.size(), chosen.size() - free));
        if (dialogs.ask(hwnd(), texts::replaceInUnmarkedSlots(free, chosen.size(), slotList(unmarked)),
                        texts::kFindGamesCaption, MB_ICONQUESTION)) {
            into.insert(into.end(), unmarked.begin(), unmarked.end());
            // Sorted again so the games still go in by slot number: free 2 and 7 plus unmarked 4
            // become 2, 4, 7. If the player declines, only the free slots remain.
            std::sort(into.begin(), into.end());
        }
    }
    const std::size_t fit = std::min(chosen.size(), into.size());
    if (fit == 0) {
        dialogs.message(hwnd(), texts::kNoFreeSlotMessage, texts::kFindGamesCaption, MB_ICONINFORMATION);
        return;
    }
    // What the run would refuse is told before anything is filled; the run's own checks still decide.
    std::wstring told;
    if (fit < chosen.size()) told += texts::onlyFirstFit(fit, chosen.size()) + L"\n\n";
    std::set<std::string> drives;
    for (std::size_t k = 0; k < fit; ++k) drives.insert(driveOf(result_.games[chosen[k]].folder));
    for (int n = 1; n <= kSlotCount; ++n) {
        const SlotState& slot = slots[static_cast<std::size_t>(n - 1)];
        const bool staying = std::find(into.begin(), into.begin() + static_cast<std::ptrdiff_t>(fit), n) ==
                             into.begin() + static_cast<std::ptrdiff_t>(fit);
        if (slot.checked && staying && context_.fs.folderExists(slot.folder)) drives.insert(driveOf(slot.folder));
    }
    if (drives.size() > 1) {
        std::wstring list;
        for (const auto& drive : drives) list += (list.empty() ? L"" : L", ") + widen(drive);
        told += texts::differentDrives(list) + L"\n\n";
    }
    // With nothing to tell, no question is asked and the filling goes ahead.
    if (!told.empty() && !dialogs.ask(hwnd(), told + texts::kFillAnywayQuestion, texts::kFindGamesCaption, MB_ICONWARNING)) {
        return;
    }
    for (std::size_t k = 0; k < fit; ++k) context_.fill(into[k], result_.games[chosen[k]].folder);
    // Reads the slots afresh, so rows now held by one are disabled and unchecked and a second
    // press does not choose them again.
    markSlots();
}

// Stacks the visible parts from top to bottom, with y as the top of the next one; a hidden part
// adds nothing to it. While searching, y stays at 28 and the client height is 28 + 25 + 8 = 61.
// With 3 rows and the summary alone, y goes from 130 to 162 and the height is 195.
void FindGamesWindow::layOut() {
    const std::size_t shown = searching_ ? 0 : slotOfRow_.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool visible = i < shown;
        rows[i].choice.show(visible);
        rows[i].details.show(visible);
        if (!visible) continue;
        const int top = kRowsTop + static_cast<int>(i) * kRowHeight;
        rows[i].choice.place({kMargin, top, textWidth(), 17});
        rows[i].details.place({kMargin + 18, top + 17, textWidth() - 18, kLine});
    }
    int y = kRowsTop + static_cast<int>(shown) * kRowHeight;
    const bool more = !searching_ && result_.games.size() > shown;
    moreLabel.show(more);
    if (more) {
        moreLabel.place({kMargin, y, textWidth(), kLine});
        y += kLine + 6;
    }
    summaryLabel.show(!searching_);
    if (!searching_) {
        summaryLabel.place({kMargin, y, textWidth(), 2 * kLine});
        y += 2 * kLine + 6;
    }
    const bool skipped = !searching_ && result_.skippedCount != 0;
    skippedLabel.show(skipped);
    skippedButton.show(skipped);
    if (skipped) {
        // The 6 centres the 13 high label on the 25 high button beside it.
        skippedLabel.place({kMargin, y + 6, textWidth() - kButtonWidth - kMargin, kLine});
        skippedButton.place({kWidth - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight});
        y += kButtonHeight + 8;
    }
    // Looks through every game found, including those beyond the last row.
    const bool suggest = !searching_ && std::any_of(result_.games.begin(), result_.games.end(), [](const FoundGame& g) {
        return g.steam && g.hasDownloads;
    });
    downloadsHint.show(suggest);
    downloadsBox.show(suggest);
    if (suggest) {
        downloadsHint.place({kMargin, y, textWidth(), kLine});
        downloadsBox.place({kMargin, y + kLine + 4, textWidth(), 17});
        y += kLine + 4 + 17 + 10;
    }
    fillButton.show(shown != 0);
    // Leaves a margin between the two buttons: this one spans 324 to 454 and the close button
    // starts at 462.
    if (shown != 0) fillButton.place({kWidth - 2 * kMargin - kButtonWidth - kWideButtonWidth, y, kWideButtonWidth, kButtonHeight});
    closeButton.place({kWidth - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight});
    setClientSize96(kWidth, y + kButtonHeight + kMargin);
}

void FindGamesWindow::close() {
    // Closed while searching: the search ends with what it has, and nothing more is shown.
    if (searching_ && context_.stop) context_.stop();
    // Cleared so that later progress calls are ignored.
    searching_ = false;
    // The main window is enabled before this one hides, so that Windows can activate it again.
    context_.mainWindow.setEnabled(true);
    hide();
}

bool FindGamesWindow::onKeyDown(WPARAM key) {
    if (key != VK_ESCAPE) return false;
    close();
    return true;
}

}  // namespace tandemir::ui
