#include <unistd.h>

#include <cstdio>

#include "Console.h"

namespace tandemir::cli {
namespace {

class PosixConsole final : public Console {
public:
    void out(std::string_view text) override { write(stdout, text); }
    void err(std::string_view text) override { write(stderr, text); }
    bool errIsTerminal() const override { return isatty(STDERR_FILENO) == 1; }

private:
    static void write(FILE* stream, std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }
};

}  // namespace

std::unique_ptr<Console> makeProcessConsole() { return std::make_unique<PosixConsole>(); }

std::vector<std::string> processArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace tandemir::cli
