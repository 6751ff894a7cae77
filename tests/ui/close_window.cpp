// For the end-to-end scripts: gives a top-level window the close command the taskbar's Close gives
// (WM_SYSCOMMAND with SC_CLOSE), which reaches a window even while it is disabled.
// Usage: close-window.exe TITLE      Exit code 0 once posted, 1 when no window has that title.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const HWND window = ::FindWindowW(nullptr, argv[1]);
    if (!window) return 1;
    return ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) ? 0 : 1;
}
