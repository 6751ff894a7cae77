#pragma once
// The choice of the game that gets its own copies back: one of the marked slots. Modal over the main
// window the way the settings window is; "Далее…" hands the slot on.
#include <windows.h>

#include <array>
#include <functional>

#include "Controls.h"
#include "Form.h"
#include "base/SlotCount.h"
#include "engine/run/SyncRun.h"

namespace tandemir::ui {

struct DetachChoiceContext {
    Form& mainWindow;
    std::function<void(int slot)> chosen;  // after the window has closed
};

class DetachChoiceWindow : public Form {
public:
    static constexpr int kWidth = 420;  // client size at 96 DPI
    static constexpr int kHeight = 251;

    explicit DetachChoiceWindow(DetachChoiceContext context);

    Label hintLabel;
    std::array<RadioButton, kSlotCount> slotButtons;  // slot n is slotButtons[n - 1]
    Button nextButton;
    Button cancelButton;

    // One button per slot with its folder, the marked ones enabled, none chosen: "Далее…" waits for
    // the player's choice. The first marked one says the others take their files from it.
    void open(const SlotSnapshot& slots);
    // The chosen slot, 1 to kSlotCount, or 0.
    int chosenSlot() const;
    // Closes and hands the chosen slot on.
    void next();
    void close();

protected:
    // Escape cancels and Enter goes on, whatever modifier keys are held.
    bool onKeyDown(WPARAM key) override;
    void onClose() override { close(); }

private:
    DetachChoiceContext context_;
};

}  // namespace tandemir::ui
