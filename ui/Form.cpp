#include "Form.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "Controls.h"
#include "Texts.h"

namespace tandemir::ui {
namespace {

constexpr wchar_t kFormClass[] = L"TandemirForm";

void registerFormClass() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = DefWindowProcW;  // replaced per window once its object is attached
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kFormClass;
        return ::RegisterClassExW(&wc) != 0;
    }();
    if (!registered) throw WindowError(texts::kCannotRegisterWindowClass);
}

bool isPushButton(HWND hwnd) {
    wchar_t cls[16] = {};
    ::GetClassNameW(hwnd, cls, 16);
    if (::lstrcmpiW(cls, L"Button") != 0) return false;
    const LONG_PTR type = ::GetWindowLongPtrW(hwnd, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The key message says itself whether Alt was down when it was sent.
bool altHeld(const MSG& msg) { return msg.message == WM_SYSKEYDOWN && (msg.lParam & (LPARAM{1} << 29)) != 0; }

bool modifierHeld(const MSG& msg) {
    return (::GetKeyState(VK_SHIFT) | ::GetKeyState(VK_CONTROL) | ::GetKeyState(VK_MENU)) < 0 || altHeld(msg);
}

// A visible, enabled window that `owner` owns (a dialog, a message box), the topmost one. Wine's
// GetLastActivePopup forgets it once the owner was minimised.
HWND openDialogOwnedBy(HWND owner) {
    struct Search {
        HWND owner;
        HWND found;
    } search{owner, nullptr};
    ::EnumThreadWindows(
        ::GetWindowThreadProcessId(owner, nullptr),
        [](HWND window, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            if (::GetWindow(window, GW_OWNER) != s.owner || !::IsWindowVisible(window) || !::IsWindowEnabled(window)) {
                return TRUE;
            }
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

int screenDpi() {
    const HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

int scaleForDpi(int value96, int dpi) { return ::MulDiv(value96, dpi, 96); }

std::function<void(std::exception_ptr)> Form::exceptionHandler;

Font::Font(const Args& args, int dpi) {
    LOGFONTW lf{};
    lf.lfHeight = scaleForDpi(args.height, dpi);
    lf.lfWeight = args.bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    const size_t n = std::min(args.face.size(), size_t{LF_FACESIZE - 1});
    args.face.copy(lf.lfFaceName, n);
    font_.reset(::CreateFontIndirectW(&lf));
    if (!font_) throw WindowError(texts::kCannotCreateFont);
}

Form::~Form() {
    if (hwnd_) {
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
    // fonts_ go after the window and its controls, which still referred to them.
}

Form* Form::fromHwnd(HWND hwnd) {
    if (!hwnd) return nullptr;
    if (::GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&Form::windowProc)) {
        return nullptr;
    }
    return reinterpret_cast<Form*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

const Font& Form::makeFont(const Font::Args& args) { return fonts_.emplace_back(args, dpi_); }

void Form::create(const Args& args) {
    registerFormClass();
    dpi_ = args.dpi > 0 ? args.dpi : screenDpi();
    keyPreview_ = args.keyPreview;
    int width = scale(args.width);
    int height = scale(args.height);
    if (args.clientSize) {
        RECT r{0, 0, width, height};
        ::AdjustWindowRectEx(&r, args.style, args.menu != nullptr, args.exStyle);
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
    const std::wstring caption(args.caption);
    hwnd_ = ::CreateWindowExW(args.exStyle, kFormClass, caption.c_str(), args.style, CW_USEDEFAULT,
                              CW_USEDEFAULT, width, height, args.owner, args.menu,
                              ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) throw WindowError(texts::kCannotCreateWindow);
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::windowProc));
    if (args.clientSize) {
        // A menu bar that wraps, or a frame the estimate got wrong, shows up only now.
        RECT client;
        ::GetClientRect(hwnd_, &client);
        const int dw = scale(args.width) - (client.right - client.left);
        const int dh = scale(args.height) - (client.bottom - client.top);
        if (dw != 0 || dh != 0) {
            ::SetWindowPos(hwnd_, nullptr, 0, 0, width + dw, height + dh,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (args.icon) {
        ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(args.icon));
        ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(args.icon));
    }
}

void Form::registerControl(Control& control) {
    controls_[control.hwnd()] = &control;
    if (font_) control.setFont(*font_);
}

void Form::show(int command) { ::ShowWindow(hwnd_, command); }
void Form::hide() { ::ShowWindow(hwnd_, SW_HIDE); }
void Form::setEnabled(bool enabled) { ::EnableWindow(hwnd_, enabled); }
bool Form::isEnabled() const { return ::IsWindowEnabled(hwnd_); }
bool Form::isVisible() const { return ::IsWindowVisible(hwnd_); }

void Form::centreOnMonitor() {
    RECT r;
    ::GetWindowRect(hwnd_, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    // The whole desktop of two monitors would put the window across the seam between them; the work
    // area leaves the taskbar free.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) area = monitor.rcWork;
    const int x = area.left + (area.right - area.left - w) / 2;
    const int y = area.top + (area.bottom - area.top - h) / 2;
    ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::centreOver(HWND other) {
    RECT outer;
    RECT self;
    ::GetWindowRect(other, &outer);
    ::GetWindowRect(hwnd_, &self);
    const int left = outer.left + ((outer.right - outer.left) - (self.right - self.left)) / 2;
    const int top = outer.top + ((outer.bottom - outer.top) - (self.bottom - self.top)) / 2;
    ::SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::setClientSize96(int width, int height) {
    RECT frame{0, 0, scale(width), scale(height)};
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

SIZE Form::clientSize96() const {
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    return {::MulDiv(client.right - client.left, 96, dpi_), ::MulDiv(client.bottom - client.top, 96, dpi_)};
}

bool Form::preTranslateKey(const MSG& msg) {
    // Keys held with Alt (and F10) come as WM_SYSKEYDOWN. The form sees them like any other key;
    // what it leaves goes on to the system, which makes Alt+F4 a close and Alt alone the menu.
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    const HWND focus = ::GetFocus();
    // A focused button takes Enter as a press before the form sees the key.
    if (msg.wParam == VK_RETURN && focus && ::GetParent(focus) == hwnd_ && isPushButton(focus) &&
        !modifierHeld(msg)) {
        ::SendMessageW(focus, BM_CLICK, 0, 0);
        return true;
    }
    if (keyPreview_ && onKeyDown(msg.wParam)) return true;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && !(::GetKeyState(VK_CONTROL) < 0) &&
        !(::GetKeyState(VK_MENU) < 0)) {
        const bool back = ::GetKeyState(VK_SHIFT) < 0;
        if (HWND next = ::GetNextDlgTabItem(hwnd_, focus, back)) ::SetFocus(next);
        return true;
    }
    return false;
}

LRESULT Form::defaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT Form::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (lParam != 0) {
            auto it = controls_.find(reinterpret_cast<HWND>(lParam));
            if (it != controls_.end()) it->second->onCommand(HIWORD(wParam));
        } else if (HIWORD(wParam) == 0) {
            onMenuCommand(LOWORD(wParam));
        }
        return 0;
    case WM_CLOSE:
        onClose();
        return 0;
    case WM_SIZE:
        onResize();
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
        const DWORD pos = ::GetMessagePos();
        const MSG msg{hwnd_, message, wParam, lParam, static_cast<DWORD>(::GetMessageTime()),
                      {GET_X_LPARAM(pos), GET_Y_LPARAM(pos)}};
        for (auto& entry : controls_) entry.second->onFormMouse(msg);
        break;
    }
    case WM_SYSCOMMAND:
        // The default handling passes system commands over while the window is disabled, and a
        // restore from the taskbar or the window manager arrives as one: a minimised form that
        // owns an open dialog, or is locked by a run, would stay minimised while the window
        // manager shows its frame again, black inside.
        if ((wParam & 0xFFF0) == SC_RESTORE && ::IsIconic(hwnd_) && !::IsWindowEnabled(hwnd_)) {
            ::ShowWindow(hwnd_, SW_RESTORE);
            // The keys belong to the window that disabled this one, as before the minimise.
            if (const HWND dialog = openDialogOwnedBy(hwnd_)) ::SetForegroundWindow(dialog);
            return 0;
        }
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = ::GetFocus();
            if (focus && ::IsChild(hwnd_, focus)) lastFocus_ = focus;
        } else {
            HWND target = lastFocus_;
            if (!target || !::IsWindowEnabled(target) || !::IsWindowVisible(target)) {
                target = ::GetNextDlgTabItem(hwnd_, nullptr, FALSE);
            }
            if (target) ::SetFocus(target);
            return 0;
        }
        break;
    default:
        break;
    }
    return defaultProc(message, wParam, lParam);
}

LRESULT CALLBACK Form::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = reinterpret_cast<Form*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!form) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    // An exception must not unwind through the system's frames that called us.
    try {
        return form->handleMessage(message, wParam, lParam);
    } catch (...) {
        if (exceptionHandler) exceptionHandler(std::current_exception());
        return 0;
    }
}

}  // namespace tandemir::ui
