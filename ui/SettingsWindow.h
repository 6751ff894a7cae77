#pragma once
// The settings window: the one option, whether ".ztmp" files are deleted while linking. It acts as
// a modal dialog by disabling the main window while it is shown, without a loop of its own.
#include <windows.h>

#include "Application.h"
#include "Controls.h"
#include "Form.h"

namespace tandemir::ui {

// The option itself is the application's (Application::deleteZtmp).
struct SettingsWindowContext {
    Application& app;
    Form& mainWindow;
};

class SettingsWindow : public Form {
public:
    static constexpr int kWidth = 246;  // outer size
    static constexpr int kHeight = 114;

    explicit SettingsWindow(SettingsWindowContext context);

    CheckBox deleteZtmpBox;
    Label hintLabel;
    Button applyButton;
    Button closeButton;

    // Shows the window centred over the main window, with the main window disabled.
    void open();
    // Takes the box's state as the option, then closes.
    void apply();
    // Hides the window and enables the main one; the option stays as it was.
    void close();

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Escape closes and Enter applies, whatever modifier keys are held.
    bool onKeyDown(WPARAM key) override;
    void onClose() override { close(); }

private:
    SettingsWindowContext context_;
};

}  // namespace tandemir::ui
