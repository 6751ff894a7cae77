// For bench/window.sh: how long a window takes to answer while its program works. Sends the main
// window WM_NULL every 20 ms and times each answer, until a visible window with the second title
// appears (the work's result); then writes "ELAPSED_MS LONGEST_ANSWER_MS ANSWERS MEAN_ANSWER_US" to
// FILE.
// Usage: window-probe.exe MAIN_TITLE DONE_TITLE FILE      Exit code 0, 1 without the main window.
#include <windows.h>

#include <chrono>
#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const HWND main = ::FindWindowW(nullptr, argv[1]);
    if (!main) return 1;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    long long longest = 0;
    long long answers = 0;
    long long totalMicroseconds = 0;
    // The first answer is left out: asked right after the last work's message was dismissed, before
    // the next work began, it took up to most of a second under Wine here, which says nothing of the
    // work.
    DWORD_PTR ignored = 0;
    if (!::SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &ignored)) return 1;
    for (;;) {
        const HWND done = ::FindWindowW(nullptr, argv[2]);
        if (done && ::IsWindowVisible(done)) break;
        const auto asked = Clock::now();
        DWORD_PTR result = 0;
        if (!::SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result)) return 1;
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked).count();
        totalMicroseconds += took;
        if (took / 1000 > longest) longest = took / 1000;
        ++answers;
        ::Sleep(20);
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    FILE* out = ::_wfopen(argv[3], L"wb");
    if (!out) return 2;
    std::fprintf(out, "%lld %lld %lld %lld\n", static_cast<long long>(elapsed), longest, answers,
                 answers ? totalMicroseconds / answers : 0);
    std::fclose(out);
    return 0;
}
