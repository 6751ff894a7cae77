#include <windows.h>
#include <shellapi.h>

#include "Console.h"
#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"

namespace tandemir::cli {
namespace {

// A console gets UTF-16 through WriteConsoleW, whatever its code page; a pipe or file gets the
// UTF-8 bytes unchanged.
class WindowsConsole final : public Console {
public:
    void out(std::string_view text) override { write(GetStdHandle(STD_OUTPUT_HANDLE), text); }
    void err(std::string_view text) override { write(GetStdHandle(STD_ERROR_HANDLE), text); }
    bool errIsTerminal() const override {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
    }

private:
    static void write(HANDLE handle, std::string_view text) {
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
        DWORD mode = 0;
        DWORD written = 0;
        if (GetConsoleMode(handle, &mode)) {
            std::wstring wide = widen(text);
            WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        } else {
            WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        }
    }
};

}  // namespace

std::unique_ptr<Console> makeProcessConsole() { return std::make_unique<WindowsConsole>(); }

std::vector<std::string> processArguments(int, char**) {
    // argv holds the arguments in the ANSI code page; a Greek or Chinese folder name survives only
    // in the wide command line.
    int count = 0;
    UniqueLocalMemory<LPWSTR> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    if (!wide) return arguments;  // out of memory: no arguments is a usage error, not a crash
    for (int i = 1; i < count; ++i) arguments.push_back(narrow(wide.get()[i]));
    return arguments;
}

}  // namespace tandemir::cli
