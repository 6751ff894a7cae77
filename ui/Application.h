#pragma once
// The application object: its title, the program's one option, the message loop of the main thread
// (which gives forms their keys first), minimising and restoring the program as a whole, and the
// display of an exception that escapes start-up or the loop.
#include <windows.h>

#include <exception>
#include <string>
#include <string_view>

namespace tandemir::ui {

class Form;

class Application {
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    ~Application();

    // Common controls, COM for the folder dialog. Call once on the main thread.
    void initialize();
    const std::wstring& title() const { return title_; }
    void setTitle(std::wstring_view title) { title_ = title; }

    // The window that stands for the program on the taskbar; minimising it hides the windows it
    // owns as well, which is what "the whole application" means here.
    void setMainForm(Form* form) { mainForm_ = form; }
    Form* mainForm() const { return mainForm_; }
    void minimize();
    void restore();
    bool isMinimized() const;

    // The program's one option: whether ".ztmp" files are deleted while linking. The main window
    // sets it from the stored settings and stores it on exit, the settings window changes it on
    // Apply, and a run takes it as it starts. Off until then.
    bool deleteZtmp() const { return deleteZtmp_; }
    void setDeleteZtmp(bool deleteZtmp) { deleteZtmp_ = deleteZtmp; }

    // Runs the loop until WM_QUIT.
    void run();
    // Handles every message waiting now, the same way the loop does; for tests and waits.
    void processMessages();

    // Shows the exception in a message box captioned with the title, with the error icon: the window
    // layer's own text, a Russian one for memory running out, or the runtime's text behind a Russian
    // lead. It gets a full stop unless empty or already ending in one or a lower character.
    void showException(std::exception_ptr error);
    static std::wstring exceptionText(std::exception_ptr error);

private:
    void dispatch(MSG& msg);

    std::wstring title_;
    Form* mainForm_ = nullptr;
    bool comInitialized_ = false;
    bool deleteZtmp_ = false;
};

}  // namespace tandemir::ui
