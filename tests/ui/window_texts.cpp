// For the end-to-end scripts: what a window of another process shows, read as a test cannot read it
// from the screen. Writes one line per control of the visible top-level window with this exact
// title, in z-order, to FILE as UTF-8:
//   window ENABLED LEFT TOP RIGHT BOTTOM TEXT          the window itself
//   CLASS ID ENABLED LEFT TOP RIGHT BOTTOM TEXT        each control (screen coordinates)
// with a text's line breaks written as \r and \n, and its backslashes doubled.
// Usage: window-texts.exe TITLE FILE      Exit code 0, or 1 when no visible window has that title.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// WM_GETTEXT itself: GetWindowText gives another process's controls only the text they were made
// with, not what the program set since.
std::wstring textOf(HWND window) {
    const auto length = static_cast<std::size_t>(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
    std::wstring text(length + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    std::wstring escaped;
    for (wchar_t c : text) {
        if (c == L'\\') escaped += L"\\\\";
        else if (c == L'\r') escaped += L"\\r";
        else if (c == L'\n') escaped += L"\\n";
        else escaped += c;
    }
    return escaped;
}

struct Search {
    const wchar_t* title;
    HWND found;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    Search search{argv[1], nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            if (!::IsWindowVisible(window)) return TRUE;
            wchar_t title[512] = {};
            ::GetWindowTextW(window, title, 512);
            if (std::wstring(title) != s.title) return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) return 1;
    FILE* out = ::_wfopen(argv[2], L"wb");
    if (!out) return 2;
    RECT r;
    ::GetWindowRect(search.found, &r);
    std::fprintf(out, "window %d %ld %ld %ld %ld %s\n", ::IsWindowEnabled(search.found) ? 1 : 0, r.left, r.top,
                 r.right, r.bottom, utf8(textOf(search.found)).c_str());
    ::EnumChildWindows(
        search.found,
        [](HWND child, LPARAM param) -> BOOL {
            wchar_t cls[64] = {};
            ::GetClassNameW(child, cls, 64);
            RECT c;
            ::GetWindowRect(child, &c);
            std::fprintf(reinterpret_cast<FILE*>(param), "%s %d %d %ld %ld %ld %ld %s\n", utf8(cls).c_str(),
                         ::GetDlgCtrlID(child), ::IsWindowEnabled(child) ? 1 : 0, c.left, c.top, c.right, c.bottom,
                         utf8(textOf(child)).c_str());
            return TRUE;
        },
        reinterpret_cast<LPARAM>(out));
    std::fclose(out);
    return 0;
}
