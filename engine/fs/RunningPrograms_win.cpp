#include <windows.h>
#include <tlhelp32.h>

#include "engine/fs/RunningPrograms.h"
#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"

namespace tandemir {
namespace {

// The process list, and each image's full Win32 path ("C:\Games\cs\hl.exe"). Limited query rights
// are enough for another user's process too, an elevated one's included; the system's own processes
// refuse and are left out.
class ToolhelpPrograms final : public RunningPrograms {
public:
    std::vector<Path> programFiles() override {
        std::vector<Path> files;
        UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) return files;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
            UniqueKernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
            if (!process) continue;
            std::wstring image(32768, L'\0');
            DWORD length = static_cast<DWORD>(image.size());
            if (!::QueryFullProcessImageNameW(process.get(), 0, image.data(), &length)) continue;
            image.resize(length);
            files.push_back(narrow(image));
        }
        return files;
    }
};

}  // namespace

std::unique_ptr<RunningPrograms> makePlatformRunningPrograms() { return std::make_unique<ToolhelpPrograms>(); }

}  // namespace tandemir
