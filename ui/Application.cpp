/*
 * Sets up what the windows need from the system and pumps the main thread's messages. run and
 * processMessages share dispatch, so tests and waits treat keys exactly as the main loop does.
 * Errors caught by forms come back through the handler installed in initialize and end in a
 * message box.
 */
#include "Application.h"

#include <commctrl.h>
#include <objbase.h>

#include <new>

#include "Form.h"
#include "Texts.h"
#include "base/WinText_win.h"

namespace tandemir::ui {

Application::~Application() {
    if (comInitialized_) ::CoUninitialize();
}

void Application::initialize() {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    // The folder dialog is a COM object and wants a single-threaded apartment on this thread.
    if (!comInitialized_) {
        const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        // S_FALSE, meaning COM was already initialised here, also counts as success and also needs
        // its CoUninitialize. After a failure the destructor must not call it.
        comInitialized_ = SUCCEEDED(hr);
    }
    Form::exceptionHandler = [this](std::exception_ptr error) { showException(error); };
}

void Application::minimize() {
    if (mainForm_) ::ShowWindow(mainForm_->hwnd(), SW_MINIMIZE);
}

void Application::restore() {
    if (mainForm_) ::ShowWindow(mainForm_->hwnd(), SW_RESTORE);
}

bool Application::isMinimized() const {
    return mainForm_ && ::IsIconic(mainForm_->hwnd());
}

void Application::dispatch(MSG& msg) {
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        // The message is addressed to the focused control, so its top-level window is looked up. A
        // key the form takes is neither translated nor dispatched.
        if (Form* form = Form::fromHwnd(::GetAncestor(msg.hwnd, GA_ROOT))) {
            if (form->preTranslateKey(msg)) return;
        }
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

void Application::run() {
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) dispatch(msg);
}

void Application::processMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // PM_REMOVE has taken the quit message off the queue; it is posted again so that an
        // enclosing run() also ends.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        dispatch(msg);
    }
}

std::wstring Application::exceptionText(std::exception_ptr error) {
    std::wstring text;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const WindowError& e) {
        text = widen(e.what());
    } catch (const std::bad_alloc&) {
        text = texts::kOutOfMemory;
    } catch (const std::exception& e) {
        // The runtime's own texts are English: the player reads what it is, the report gets the text.
        text = std::wstring(texts::kInternalError) + L": " + widen(e.what());
    } catch (...) {
        // Not one of ours: shown with an empty message, as the start-up contract says.
    }
    // Compares character codes: "!" (33) is below "." (46) and stays alone, while a letter gets
    // the full stop.
    if (!text.empty() && text.back() > L'.') text += L'.';
    return text;
}

void Application::showException(std::exception_ptr error) {
    const HWND owner = mainForm_ ? mainForm_->hwnd() : nullptr;
    ::MessageBoxW(owner, exceptionText(error).c_str(), title_.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace tandemir::ui
