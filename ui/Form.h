#pragma once
// The window layer the forms are built from: a form keyed by its window handle, fonts owned as
// GDI objects, and figures given at 96 DPI and scaled to the screen's.
#include <windows.h>

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/UniqueHandle_win.h"

namespace tandemir::ui {

// What the window layer throws when Windows will not make one of its objects: the message is the
// player's, in Russian (ui/Texts.h), and shown as it is.
class WindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Layout figures are written at 96 DPI; the process is DPI-aware, so they are scaled here.
int screenDpi();
int scaleForDpi(int value96, int dpi);

// A font as a GDI object, deleted with its owner.
class Font {
public:
    struct Args {
        std::wstring_view face;
        int height = 0;  // logical height at 96 DPI; negative means character height, as in LOGFONT
        bool bold = false;
    };
    Font(const Args& args, int dpi);

    HFONT get() const { return font_.get(); }

private:
    UniqueFont font_;
};

class Control;

// A window of the program. Not copyable: the window handle refers back to this object. Derived
// forms call create() from their constructor, so their own message handling is in place before the
// first message of interest arrives.
class Form {
public:
    struct Args {
        std::wstring_view caption;
        int width = 0;   // at 96 DPI: the client area when clientSize is set, else the outer size
        int height = 0;
        bool clientSize = true;
        DWORD style = 0;
        DWORD exStyle = 0;
        HWND owner = nullptr;
        HMENU menu = nullptr;  // handed to the window, which destroys it
        bool keyPreview = false;
        HICON icon = nullptr;
        int dpi = 0;  // 0: the screen's
    };

    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    HWND hwnd() const { return hwnd_; }
    int dpi() const { return dpi_; }
    int scale(int value96) const { return scaleForDpi(value96, dpi_); }
    static Form* fromHwnd(HWND hwnd);
    // Receives what a handler throws; the application shows it.
    static std::function<void(std::exception_ptr)> exceptionHandler;

    // The form's font for its controls; lives as long as the form, after its window is gone.
    const Font& makeFont(const Font::Args& args);
    void setFont(const Font& font) { font_ = &font; }
    const Font* font() const { return font_; }

    void show(int command = SW_SHOW);
    void hide();
    void setEnabled(bool enabled);
    bool isEnabled() const;
    bool isVisible() const;
    void centreOnMonitor();
    // Centres the window over another one, as a dialog opens over the window it belongs to; no
    // clamping to the screen.
    void centreOver(HWND other);
    // The client area's width and height at 96 DPI, as layout figures are written.
    SIZE clientSize96() const;
    // Sizes the window so that its client area is this at 96 DPI, where it stands, and draws it anew:
    // a form that lays itself out for what it shows.
    void setClientSize96(int width, int height);

    // Keys reach the form before the focused control (see Application), those held with Alt too.
    // Returns true when the key was handled and must reach neither the control nor the system.
    bool preTranslateKey(const MSG& msg);

    // The control that had the focus when the form last lost it; restored on activation.
    HWND rememberedFocus() const { return lastFocus_; }
    void rememberFocus(HWND control) { lastFocus_ = control; }

protected:
    Form() = default;
    void create(const Args& args);
    void registerControl(Control& control);

    virtual LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool onKeyDown(WPARAM key) { (void)key; return false; }
    virtual void onClose() {}
    virtual void onMenuCommand(UINT id) { (void)id; }
    // The client area changed size: a form that lays itself out to its size does it here.
    virtual void onResize() {}

    LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam);

private:
    friend class Control;
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
    int dpi_ = 96;
    bool keyPreview_ = false;
    const Font* font_ = nullptr;
    HWND lastFocus_ = nullptr;
    std::map<HWND, Control*> controls_;
    std::deque<Font> fonts_;  // deque: references handed out stay valid
};

}  // namespace tandemir::ui
