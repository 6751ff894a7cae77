#pragma once
// «Найти игры…»: the game folders the search found, each with its drive, whether it is Steam's and
// the size of its resources, the ones a slot holds already marked; the chosen ones go into the
// free slots in order. A slot that holds a folder changes only when the player says so. Modal over
// the main window the way the settings window is; opened at once, it shows the search going on.
#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "Controls.h"
#include "Form.h"
#include "ListWindow.h"
#include "UserDialogs.h"
#include "engine/find/GameFinder.h"
#include "engine/run/SyncRun.h"

namespace tandemir::ui {

struct FindGamesContext {
    Form& mainWindow;
    UserDialogs& dialogs;
    FileSystem& fs;                                         // tells a slot's folder from a found one by identity
    std::function<SlotSnapshot()> slots;                    // the nine slots as they are now
    std::function<void(int slot, const Path& folder)> fill;  // puts the folder into slot n and marks it
    std::function<void()> stop;                             // asks the search to end with what it has
    std::function<bool()> withDownloads;                    // the «Сервис» check mark
    std::function<void(bool)> setWithDownloads;
};

class FindGamesWindow : public Form {
public:
    static constexpr int kWidth = 560;  // client width at 96 DPI; the height follows the rows shown
    static constexpr std::size_t kMaxRows = 12;

    explicit FindGamesWindow(FindGamesContext context);

    struct Row {
        CheckBox choice;  // the folder
        Label details;    // drive, file system, Steam, resources; the slot that holds it
    };
    Label statusLabel;
    std::array<Row, kMaxRows> rows;
    Label moreLabel;
    Label summaryLabel;
    Label skippedLabel;
    Button skippedButton;
    Label downloadsHint;
    CheckBox downloadsBox;
    Button fillButton;
    Button closeButton;  // «Остановить» while the search goes on

    // Shown at once, before the search starts: its progress, and a button that stops it.
    void openSearching(const FindOptions& options);
    void showProgress(std::uint64_t foldersLooked);
    // The search has ended: what it found, the slots that hold some of it marked.
    void showResult(FindResult result, const FindOptions& options);
    bool searching() const { return searching_; }
    const FindResult& result() const { return result_; }
    // The slot that holds row i's folder, 0 for none.
    int slotOfRow(std::size_t i) const { return i < slotOfRow_.size() ? slotOfRow_[i] : 0; }
    // The chosen rows into the free slots in order, after saying what will not fit or will not sync.
    void fillSlots();
    void close();

protected:
    bool onKeyDown(WPARAM key) override;
    void onClose() override { close(); }

private:
    void markSlots();
    void layOut();

    FindGamesContext context_;
    FindResult result_;
    FindOptions options_;
    std::vector<int> slotOfRow_;
    bool searching_ = false;
    std::unique_ptr<ListWindow> skippedList_;
};

}  // namespace tandemir::ui
