/*
 * Walks /proc once per call and reads each process's exe link, giving a list that may name one
 * program several times. Without a readable /proc the list is empty.
 */
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "engine/fs/RunningPrograms.h"
#include "base/UniqueHandle_posix.h"

namespace tandemir {
namespace {

// Linux names each process's program file at /proc/PID/exe; another user's process does not say.
class ProcPrograms final : public RunningPrograms {
public:
    std::vector<Path> programFiles() override {
        std::vector<Path> files;
        UniqueDir proc(::opendir("/proc"));
        if (!proc) return files;
        while (const dirent* entry = ::readdir(proc.get())) {
            const std::string name = entry->d_name;
            // /proc also holds entries such as "self" and "meminfo"; only names made of digits are
            // processes.
            if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            std::string target(4096, '\0');
            const ssize_t length = ::readlink(("/proc/" + name + "/exe").c_str(), target.data(), target.size());
            // readlink cuts a long target without an error, so a length of all 4096 bytes may be a
            // partial path and is skipped.
            if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) continue;
            target.resize(static_cast<std::size_t>(length));
            std::replace(target.begin(), target.end(), '/', '\\');
            files.push_back(std::move(target));
        }
        return files;
    }
};

}  // namespace

std::unique_ptr<RunningPrograms> makePlatformRunningPrograms() { return std::make_unique<ProcPrograms>(); }

}  // namespace tandemir
