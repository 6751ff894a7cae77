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
};

std::unique_ptr<Console> makeProcessConsole();
// The arguments as UTF-8, whatever the platform hands over.
std::vector<std::string> processArguments(int argc, char** argv);

}  // namespace tandemir::cli
