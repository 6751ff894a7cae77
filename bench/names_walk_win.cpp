// The floor of a walk on Windows: names-walk FOLDER... reads every directory entry below the
// folders and does nothing per name but count it, the way `find FOLDER > /dev/null` does natively.
// Basic information (no short names) and large fetches, as a walker tuned for speed would ask.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: names-walk FOLDER...\n");
        return 2;
    }
    unsigned long long names = 0;
    std::vector<std::wstring> pending(argv + 1, argv + argc);
    while (!pending.empty()) {
        const std::wstring folder = std::move(pending.back());
        pending.pop_back();
        WIN32_FIND_DATAW data;
        const HANDLE find = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                                               FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) continue;
        do {
            const std::wstring_view name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            ++names;
            // Into folders, never through links, as find does not follow them either.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                pending.push_back(folder + L"\\" + data.cFileName);
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    std::printf("%llu\n", names);
    return 0;
}
