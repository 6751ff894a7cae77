#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>

#include "Console.h"
#include "base/UniqueHandle_posix.h"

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

class PosixOutputFile final : public OutputFile {
public:
    explicit PosixOutputFile(UniqueFd fd) : fd_(std::move(fd)) {}
    bool write(std::string_view text) override {
        while (error_ == 0 && !text.empty()) {
            const ssize_t written = ::write(fd_.get(), text.data(), text.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                error_ = written < 0 ? errno : EIO;
                break;
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        return error_ == 0;
    }
    int nativeError() const override { return error_; }

private:
    UniqueFd fd_;
    int error_ = 0;
};

}  // namespace

std::unique_ptr<OutputFile> openOutputFile(const std::string& path, int& nativeError) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) {
        nativeError = errno;
        return nullptr;
    }
    return std::make_unique<PosixOutputFile>(std::move(fd));
}

// A text file here is UTF-8 with LF line ends and no mark: a BOM would be three stray bytes at the
// start of what cat, grep, diff and scripts read, and a CR would end every line they split.
const TextFileForm kTextFileForm{.byteOrderMark = false, .crlf = false};

std::unique_ptr<Console> makeProcessConsole() { return std::make_unique<PosixConsole>(); }

std::vector<std::string> processArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace tandemir::cli
