#pragma once
// Where the command-line tool writes: UTF-8 text in, shown correctly on a UTF-8 terminal and on a
// Windows console alike.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tandemir::cli {

class Console {
public:
    virtual ~Console() = default;
    virtual void out(std::string_view text) = 0;
    virtual void err(std::string_view text) = 0;
    // A progress bar is drawn only where a person watches.
    virtual bool errIsTerminal() const = 0;
    // Whether the terminal on stderr acts on escape sequences ("ESC [K" erases to the line's end).
    // A Windows console before Windows 10, or one whose escape processing cannot be turned on, shows
    // them as characters: the bar is then drawn with plain ones.
    virtual bool errTakesEscapes() const { return true; }
};

std::unique_ptr<Console> makeProcessConsole();

// A file the report is written to byte for byte, whatever the console's code page or the shell's
// idea of redirection (PowerShell 5.1's ">" re-encodes a program's output as UTF-16).
class OutputFile {
public:
    virtual ~OutputFile() = default;
    // False once a write has failed; nativeError() says why.
    virtual bool write(std::string_view text) = 0;
    virtual int nativeError() const = 0;
};
// Creates the file, or empties one that exists; null with the system's code when it cannot.
std::unique_ptr<OutputFile> openOutputFile(const std::string& path, int& nativeError);
// The arguments as UTF-8, whatever the platform hands over.
std::vector<std::string> processArguments(int argc, char** argv);

}  // namespace tandemir::cli
