/*
 * Shows a space report as text labels plus bars painted by hand. Opening the window stores the
 * figures first, since the label texts, the layout, the bars and the failure list all read that
 * one copy; it then lays out, centres and shows the window with the main one disabled. Positions
 * are kept in 96 DPI units and scaled when drawn. The labels are placed in one method and the bars
 * computed in others from the same constants, so a change of spacing has to be made in both.
 */
#include "SpaceWindow.h"

#include <algorithm>
#include <utility>

#include "Texts.h"
#include "base/WinText_win.h"
#include "engine/fs/PathText.h"
#include "engine/run/RunReport.h"

namespace tandemir::ui {
namespace {

// Layout at 96 DPI.
constexpr int kMargin = 8;
constexpr int kLine = 13;
constexpr int kBarHeight = 10;
constexpr int kSquare = 10;          // a legend's colour square, left of its text
constexpr int kSecondColumn = 280;   // the second legend of a line
constexpr int kRowsTop = 30;
// From the row's top: name 0 to 13, bar 16 to 26, figures 29 to 42, which leaves 8 before the next
// row.
constexpr int kRowHeight = 50;       // name, bar, figures and a gap
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 25;

constexpr COLORREF kSharedColour = RGB(52, 120, 200);
constexpr COLORREF kOwnColour = RGB(230, 140, 40);
constexpr COLORREF kOnDiskColour = RGB(120, 120, 120);
constexpr COLORREF kSavedColour = RGB(80, 170, 80);

// In 96 DPI units, 560 - 16 = 544; drawing code scales it to pixels.
int barWidth() { return SpaceWindow::kWidth - 2 * kMargin; }

std::wstring size(std::uint64_t bytes) { return widen(russianSize(bytes)); }

// BeginPaint's device context, handed back by EndPaint.
class PaintScope {
public:
    // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
    explicit PaintScope(HWND hwnd) : hwnd_(hwnd) { ::BeginPaint(hwnd_, &paint_); }
    ~PaintScope() { ::EndPaint(hwnd_, &paint_); }
    // A copy would call EndPaint a second time for the same painting.
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const { return paint_.hdc; }

private:
    HWND hwnd_;
    PAINTSTRUCT paint_{};
};

// A bar part of no bytes has equal left and right edges and is skipped here.
void fill(HDC dc, const RECT& rect, COLORREF colour) {
    if (rect.right <= rect.left) return;
    // The stock DC brush takes any colour and belongs to the system: nothing to delete.
    ::SetDCBrushColor(dc, colour);
    ::FillRect(dc, &rect, static_cast<HBRUSH>(::GetStockObject(DC_BRUSH)));
}

}  // namespace

std::array<int, 2> barLengths(std::uint64_t first, std::uint64_t second, std::uint64_t whole, int width) {
    auto length = [&](std::uint64_t bytes) {
        if (bytes == 0 || whole == 0) return 0;
        // Floating point keeps bytes times width from overflowing 64 bits, and adding 0.5 before
        // the cast rounds to the nearest pixel. With a width of 544, 300 of 800 bytes give 204,
        // while 1 byte of a million rounds to 0 and is raised to 1 below.
        const auto scaled = static_cast<int>((static_cast<long double>(bytes) * width) / whole + 0.5L);
        return std::max(scaled, 1);
    };
    return {length(first), length(second)};
}

SpaceWindow::SpaceWindow(SpaceWindowContext context) : context_(context) {
    create({.caption = texts::kSpaceWindowCaption,
            .width = kWidth,
            .height = 200,
            .style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
            .owner = context_.mainWindow.hwnd(),
            .keyPreview = true,
            .icon = reinterpret_cast<HICON>(::SendMessageW(context_.mainWindow.hwnd(), WM_GETICON, ICON_BIG, 0))});
    setFont(makeFont({.face = L"MS Sans Serif", .height = -11}));
    const int textWidth = barWidth();
    // 280 - 8 - 10 - 8 = 254: the first legend's text runs from 22 to 276 and stops 4 short of the
    // second column's square.
    const int legendWidth = kSecondColumn - kMargin - kSquare - 8;
    sharedLegend.create(*this, {.bounds = {kMargin + kSquare + 4, 8, legendWidth, kLine}, .caption = texts::kSharedLegend});
    ownLegend.create(*this, {.bounds = {kSecondColumn + kSquare + 4, 8, legendWidth, kLine}, .caption = texts::kOwnLegend});
    // Every row is created once, at a provisional top of 0; opening the window decides which are
    // shown and where.
    for (Row& row : rows) {
        row.name.create(*this, {.bounds = {kMargin, 0, textWidth, kLine}});
        row.figures.create(*this, {.bounds = {kMargin, 0, textWidth, kLine}});
    }
    totalLabel.create(*this, {.bounds = {kMargin, 0, textWidth, kLine}, .caption = texts::kSpaceTotal});
    totalLabel.setFont(makeFont({.face = L"MS Sans Serif", .height = -11, .bold = true}));
    asCopiesLabel.create(*this, {.bounds = {kMargin, 0, textWidth, kLine}});
    onDiskLabel.create(*this, {.bounds = {kMargin + kSquare + 4, 0, legendWidth, kLine}});
    savedLabel.create(*this, {.bounds = {kSecondColumn + kSquare + 4, 0, legendWidth, kLine}});
    noteLabel.create(*this, {.bounds = {kMargin, 0, textWidth, 2 * kLine}, .caption = texts::kSpaceNote, .wordWrap = true});
    failuresLabel.create(*this, {.bounds = {kMargin, 0, textWidth - kButtonWidth - kMargin, kLine}});
    detailsButton.create(*this, {.bounds = {0, 0, kButtonWidth, kButtonHeight}, .caption = texts::kDetailsButton});
    closeButton.create(*this, {.bounds = {0, 0, kButtonWidth, kButtonHeight}, .caption = texts::kListCloseButton});
    detailsButton.onClick = [this] {
        // Made on the first click and reused afterwards. The lines are read at the click, so a
        // later opening of this window lists its own failures.
        if (!failureList_) failureList_ = std::make_unique<ListWindow>(ListWindowContext{*this, context_.dialogs});
        failureList_->open(texts::kSpaceFailuresList, figures_.failureLines);
    };
    closeButton.onClick = [this] { close(); };
}

void SpaceWindow::open(SpaceFigures figures) {
    // Moved before anything else: the reference below is to the stored copy, and the layout and
    // painting read it as well.
    figures_ = std::move(figures);
    const SpaceReport& report = figures_.report;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        // Rows beyond the report's folders are hidden, as an earlier opening may have shown them.
        // The report must not have more folders than there are rows, and the slots and shares need
        // an entry for each folder, or at() throws.
        const bool shown = i < report.folders.size();
        row.name.show(shown);
        row.figures.show(shown);
        if (!shown) continue;
        const FolderSpace& folder = report.folders[i];
        row.name.setText(texts::slotCaption(figures_.slots.at(i)) + L": " + widen(shownPath(folder.folder)));
        row.figures.setText(texts::spaceRowFigures(folder.sharedFiles + folder.ownFiles,
                                                   size(folder.sharedBytes + folder.ownBytes),
                                                   size(figures_.shares.at(i)), folder.sharedFiles,
                                                   size(folder.sharedBytes), folder.ownFiles, size(folder.ownBytes)));
    }
    asCopiesLabel.setText(texts::asCopiesTotal(size(report.apparentBytes)));
    onDiskLabel.setText(texts::onDiskTotal(size(report.diskBytes)));
    savedLabel.setText(texts::savedTotal(size(report.savedBytes())));
    failuresLabel.setText(texts::spaceFailures(figures_.failureCount));
    // The layout sets the window's height, so it has to precede the centring.
    layOut();
    centreOver(context_.mainWindow.hwnd());
    context_.mainWindow.setEnabled(false);
    show(SW_SHOW);
    closeButton.focus();
}

void SpaceWindow::layOut() {
    const int shownRows = static_cast<int>(figures_.report.folders.size());
    for (int i = 0; i < shownRows; ++i) {
        const int top = kRowsTop + i * kRowHeight;
        rows[static_cast<std::size_t>(i)].name.place({kMargin, top, barWidth(), kLine});
        rows[static_cast<std::size_t>(i)].figures.place({kMargin, top + kLine + kBarHeight + 6, barWidth(), kLine});
    }
    // Everything below the rows hangs from this running position. With two folders it is 30 + 100
    // + 4 = 134, the note lands at 200 and the close button at 234.
    int y = kRowsTop + shownRows * kRowHeight + 4;
    const int legendWidth = kSecondColumn - kMargin - kSquare - 8;
    totalLabel.place({kMargin, y, barWidth(), kLine});
    asCopiesLabel.place({kMargin, y + 16, barWidth(), kLine});
    onDiskLabel.place({kMargin + kSquare + 4, y + 16 + kLine + kBarHeight + 6, legendWidth, kLine});
    savedLabel.place({kSecondColumn + kSquare + 4, y + 16 + kLine + kBarHeight + 6, legendWidth, kLine});
    y += 16 + 2 * kLine + kBarHeight + 14;
    noteLabel.place({kMargin, y, barWidth(), 2 * kLine});
    y += 2 * kLine + 8;
    // The failures line takes height only when there is something to report: the two-folder window
    // is 267 high without it and 300 with it.
    const bool failed = figures_.failureCount != 0;
    failuresLabel.show(failed);
    detailsButton.show(failed);
    if (failed) {
        // The 6 centres a 13-high line beside the 25-high button.
        failuresLabel.place({kMargin, y + 6, barWidth() - kButtonWidth - kMargin, kLine});
        detailsButton.place({kWidth - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight});
        y += kButtonHeight + 8;
    }
    closeButton.place({kWidth - kMargin - kButtonWidth, y, kButtonWidth, kButtonHeight});
    setClientSize96(kWidth, y + kButtonHeight + kMargin);
}

SpaceBar SpaceWindow::bar(int top96, std::uint64_t first, std::uint64_t second, std::uint64_t whole) const {
    const int left = scale(kMargin);
    const int top = scale(top96);
    // The height is scaled apart from the top, so rounding cannot make one bar taller than
    // another.
    const int bottom = top + scale(kBarHeight);
    // The width is scaled before the lengths are computed, so the one-pixel minimum is a real
    // pixel at any DPI.
    const auto [firstLength, secondLength] = barLengths(first, second, whole, scale(barWidth()));
    // The second part starts on the first one's right edge; FillRect leaves that edge out, so the
    // parts meet without overlap.
    return {.first = {left, top, left + firstLength, bottom},
            .second = {left + firstLength, top, left + firstLength + secondLength, bottom}};
}

SpaceBar SpaceWindow::rowBar(std::size_t i) const {
    const auto& folders = figures_.report.folders;
    std::uint64_t longest = 0;
    // All rows share the scale of the largest folder, whose bar fills the width, so bar lengths
    // can be compared between games.
    for (const FolderSpace& folder : folders) longest = std::max(longest, folder.sharedBytes + folder.ownBytes);
    const FolderSpace& folder = folders.at(i);
    // The 3 is the gap under the name; this top must match the row positions set in layOut.
    return bar(kRowsTop + static_cast<int>(i) * kRowHeight + kLine + 3, folder.sharedBytes, folder.ownBytes, longest);
}

SpaceBar SpaceWindow::totalBar() const {
    const SpaceReport& report = figures_.report;
    // Repeats layOut's steps down to the totals: 4 after the rows, 16 to the copies line, then
    // that line and a gap of 3.
    const int top = kRowsTop + static_cast<int>(report.folders.size()) * kRowHeight + 4 + 16 + kLine + 3;
    return bar(top, report.diskBytes, report.savedBytes(), report.apparentBytes);
}

void SpaceWindow::paint(HDC dc) const {
    // The square's height is taken from where its label really is, converted from screen to client
    // coordinates, so it follows the label when the layout moves it. Only the left edge comes from
    // the constants.
    auto square = [&](int left96, const Label& beside, COLORREF colour) {
        RECT at{};
        ::GetWindowRect(beside.hwnd(), &at);
        ::MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&at), 2);
        const int top = at.top + (at.bottom - at.top - scale(kSquare)) / 2;
        fill(dc, {scale(left96), top, scale(left96) + scale(kSquare), top + scale(kSquare)}, colour);
    };
    square(kMargin, sharedLegend, kSharedColour);
    square(kSecondColumn, ownLegend, kOwnColour);
    for (std::size_t i = 0; i < figures_.report.folders.size(); ++i) {
        const SpaceBar row = rowBar(i);
        fill(dc, row.first, kSharedColour);
        fill(dc, row.second, kOwnColour);
    }
    const SpaceBar total = totalBar();
    fill(dc, total.first, kOnDiskColour);
    fill(dc, total.second, kSavedColour);
    square(kMargin, onDiskLabel, kOnDiskColour);
    square(kSecondColumn, savedLabel, kSavedColour);
}

void SpaceWindow::close() {
    // Enabled before hiding: a disabled window cannot be activated, and Windows would pick another
    // one when this closes.
    context_.mainWindow.setEnabled(true);
    hide();
}

bool SpaceWindow::onKeyDown(WPARAM key) {
    if (key != VK_ESCAPE) return false;
    close();
    return true;
}

LRESULT SpaceWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        // The scope has to outlive the drawing, as its device context is valid only until
        // EndPaint; the destructor also runs if painting throws.
        const PaintScope scope(hwnd());
        paint(scope.dc());
        return 0;
    }
    return Form::handleMessage(message, wParam, lParam);
}

}  // namespace tandemir::ui
