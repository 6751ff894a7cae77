#include <windows.h>
#include <shellapi.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

#include <algorithm>
#include <optional>

#include "Console.h"
#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"

namespace tandemir::cli {
namespace {

// A console gets UTF-16 through WriteConsoleW, whatever its code page; a pipe or file gets the
// UTF-8 bytes unchanged.
class WindowsConsole final : public Console {
public:
    // Escape processing is asked of the console once, and its mode given back at the end: the
    // console belongs to the shell that started the tool.
    WindowsConsole() {
        const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
        DWORD mode = 0;
        if (!GetConsoleMode(err, &mode)) return;
        if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
            escapes_ = true;
            return;
        }
        // Refused before Windows 10 and by a console set to the legacy mode.
        if (SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            escapes_ = true;
            restoreMode_ = mode;
        }
    }
    ~WindowsConsole() override {
        if (restoreMode_) SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), *restoreMode_);
    }
    WindowsConsole(const WindowsConsole&) = delete;
    WindowsConsole& operator=(const WindowsConsole&) = delete;

    void out(std::string_view text) override { write(GetStdHandle(STD_OUTPUT_HANDLE), text); }
    void err(std::string_view text) override { write(GetStdHandle(STD_ERROR_HANDLE), text); }
    bool errIsTerminal() const override {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
    }
    bool errTakesEscapes() const override { return escapes_; }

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

    bool escapes_ = false;
    std::optional<DWORD> restoreMode_;
};

class WindowsOutputFile final : public OutputFile {
public:
    explicit WindowsOutputFile(UniqueFile file) : file_(std::move(file)) {}
    bool write(std::string_view text) override {
        while (error_ == 0 && !text.empty()) {
            DWORD written = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
            if (!WriteFile(file_.get(), text.data(), chunk, &written, nullptr) || written == 0) {
                error_ = static_cast<int>(GetLastError());
                if (error_ == 0) error_ = ERROR_WRITE_FAULT;
                break;
            }
            text.remove_prefix(written);
        }
        return error_ == 0;
    }
    int nativeError() const override { return error_; }

private:
    UniqueFile file_;
    int error_ = 0;
};

}  // namespace

std::unique_ptr<OutputFile> openOutputFile(const std::string& path, int& nativeError) {
    UniqueFile file(CreateFileW(widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        nativeError = static_cast<int>(GetLastError());
        return nullptr;
    }
    return std::make_unique<WindowsOutputFile>(std::move(file));
}

// Notepad before Windows 10 1809 shows a file with LF alone as one long line, and Notepad and
// PowerShell 5.1's Get-Content read a file without a BOM in the ANSI code page, garbling the Russian
// text.
const TextFileForm kTextFileForm{.byteOrderMark = true, .crlf = true};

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
