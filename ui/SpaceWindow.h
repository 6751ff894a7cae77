#pragma once
// What the links save, for the marked games: a row per game with its figures and a bar drawn to
// scale (its shared and its own files in two colours), and the totals with a bar of their own.
// Modal over the main window the way the settings window is.
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Controls.h"
#include "Form.h"
#include "ListWindow.h"
#include "UserDialogs.h"
#include "base/SlotCount.h"
#include "engine/game/SpaceReport.h"

namespace tandemir::ui {

// The figures the window shows, all of them the engine's.
struct SpaceFigures {
    SpaceReport report;                 // the marked folders together, as tandemir-cli --report gives it
    std::vector<int> slots{};             // the slot of each of its folders
    std::vector<std::uint64_t> shares{};  // each folder's share of the bytes on disk: its report alone
    std::uint64_t failureCount = 0;
    std::wstring failureLines{};          // every failure, lines ending in "\r\n"
};

struct SpaceWindowContext {
    Form& mainWindow;
    UserDialogs& dialogs;
};

// A bar in the window's client area, in pixels: two parts side by side, either may be empty.
struct SpaceBar {
    RECT first{};   // a game's shared files; the totals' bytes on disk
    RECT second{};  // a game's own files; the totals' bytes saved
};

// The lengths of a bar's two parts on a scale where `whole` bytes take `width` pixels. A part of
// any bytes at all gets at least a pixel, so that it is seen.
std::array<int, 2> barLengths(std::uint64_t first, std::uint64_t second, std::uint64_t whole, int width);

class SpaceWindow : public Form {
public:
    static constexpr int kWidth = 560;  // client width at 96 DPI; the height follows the rows shown

    explicit SpaceWindow(SpaceWindowContext context);

    struct Row {
        Label name;     // "Папка CS №1: D:\Games\cs"
        Label figures;  // files, bytes as copies, share on disk, shared / own
    };
    std::array<Row, kSlotCount> rows;
    Label sharedLegend;
    Label ownLegend;
    Label totalLabel;
    Label asCopiesLabel;
    Label onDiskLabel;
    Label savedLabel;
    Label noteLabel;
    Label failuresLabel;
    Button detailsButton;
    Button closeButton;

    void open(SpaceFigures figures);
    void close();
    const SpaceFigures& figures() const { return figures_; }
    // Where row i's bar is drawn (the i-th folder), and the totals' bar.
    SpaceBar rowBar(std::size_t i) const;
    SpaceBar totalBar() const;

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool onKeyDown(WPARAM key) override;
    void onClose() override { close(); }

private:
    // Lays the window out for the rows shown: rows, totals, note, failures, the close button.
    void layOut();
    void paint(HDC dc) const;
    SpaceBar bar(int top96, std::uint64_t first, std::uint64_t second, std::uint64_t whole) const;

    SpaceWindowContext context_;
    SpaceFigures figures_;
    std::unique_ptr<ListWindow> failureList_;
};

}  // namespace tandemir::ui
