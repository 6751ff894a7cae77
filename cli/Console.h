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
    // What goes to stderr and belongs to the report as well (the failures, a refusal): a report
    // written to a file (--output) gets it too.
    virtual void errInReport(std::string_view text) { err(text); }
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

// How a text report is written to a file; the JSON report is written as it is, without either.
struct TextFileForm {
    bool byteOrderMark = false;  // UTF-8's EF BB BF first
    bool crlf = false;           // every line ended by CR LF
};
// This platform's form of a text file (Console_win.cpp, Console_posix.cpp say why).
extern const TextFileForm kTextFileForm;
// Writes text through `file` in `form`: the mark before the first text, each "\n" as "\r\n".
class TextFormFile final : public OutputFile {
public:
    TextFormFile(OutputFile& file, TextFileForm form) : file_(file), form_(form) {}
    bool write(std::string_view text) override;
    int nativeError() const override { return file_.nativeError(); }

private:
    OutputFile& file_;
    TextFileForm form_;
    bool started_ = false;
    char lastWritten_ = '\0';  // a line end already written as CR LF stays as it is
};
// The arguments as UTF-8, whatever the platform hands over.
std::vector<std::string> processArguments(int argc, char** argv);

}  // namespace tandemir::cli
