#pragma once
// The settings window: the one option, whether ".ztmp" files are deleted while linking. It acts as
// a modal dialog by disabling the main window while it is shown, without a loop of its own.
#include <windows.h>

#include "Application.h"
#include "Controls.h"
#include "Form.h"

namespace tandemir::ui {

struct Form2Context {
    Application& app;
    Form& mainWindow;
    bool& isDeleteZTMP;
};

class TForm2 : public Form {
public:
    static constexpr int kWidth = 246;  // outer size
    static constexpr int kHeight = 114;

    explicit TForm2(Form2Context context);
    ~TForm2() override;

    ui::CheckBox CheckBox_DeleteZTMP;
    ui::Label Label1;
    ui::Button Button1;
    ui::Button Button2;

    // Shows the window centred over the main window, with the main window disabled.
    void Open();
    void ApplySettings();
    void CloseSettings();
    void Button1Click() { ApplySettings(); }
    void Button2Click() { CloseSettings(); }
    void FormClose() { CloseSettings(); }
    bool FormKeyDown(WPARAM key);

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool onKeyDown(WPARAM key) override { return FormKeyDown(key); }
    void onClose() override { FormClose(); }

private:
    Form2Context context_;
};

extern TForm2* Form2;

}  // namespace tandemir::ui
