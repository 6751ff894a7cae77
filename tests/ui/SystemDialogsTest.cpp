// The real message box and folder dialog, answered from a second thread as a user would.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "UiFixture.h"

namespace tandemir::ui::test {
namespace {

// The visible dialog windows of this process, top-level ones only.
std::vector<HWND> visibleDialogs() {
    std::vector<HWND> found;
    ::EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(hwnd, &pid);
            if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(hwnd) && className(hwnd) == L"#32770") {
                reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Waits for a dialog, lets `answer` act on it, and reports what it saw. The test's own thread is
// meanwhile inside the dialog's modal loop: a dialog that does not come within the limit, or does
// not go once answered, would keep it there until CTest's limit. So this thread then closes every
// dialog of the process, which ends the modal call and lets the test fail at once; a dialog that
// will not close either ends the process.
class Answerer {
public:
    static constexpr auto kLimit = std::chrono::seconds(10);

    explicit Answerer(std::function<void(HWND)> answer)
        : thread_([this, answer = std::move(answer)] { run(answer); }) {}
    ~Answerer() {
        stop_ = true;
        thread_.join();
    }
    // True once a dialog came, was answered, and went away of itself.
    bool answered() const { return answered_ && !gaveUp_; }
    const std::wstring& seenText() const { return seenText_; }

private:
    void run(const std::function<void(HWND)>& answer) {
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        auto waitUntil = [&](const std::function<bool()>& done) {
            while (!stop_ && !done()) {
                if (std::chrono::steady_clock::now() > deadline) return false;
                ::Sleep(25);
            }
            return !stop_;
        };
        HWND dialog = nullptr;
        if (waitUntil([&] {
                const auto dialogs = visibleDialogs();
                dialog = dialogs.empty() ? nullptr : dialogs.front();
                return dialog != nullptr;
            })) {
            seenText_ = windowTextOfStatic(dialog);
            // Said before answering: the answer closes the dialog, and the test thread may read
            // this before this thread runs again.
            answered_ = true;
            answer(dialog);
            if (waitUntil([&] { return !::IsWindow(dialog) || !::IsWindowVisible(dialog); })) return;
        }
        if (stop_) return;
        gaveUp_ = true;
        std::fprintf(stderr, "Answerer: %s within %lld s; closing every dialog of the process\n",
                     dialog ? "the answered dialog did not close" : "no dialog came",
                     static_cast<long long>(kLimit.count()));
        for (int attempt = 0; attempt < 100 && !stop_; ++attempt) {
            for (HWND open : visibleDialogs()) ::PostMessageW(open, WM_CLOSE, 0, 0);
            ::Sleep(50);
        }
        if (stop_) return;
        std::fprintf(stderr, "Answerer: the dialog would not close; ending the test process\n");
        std::fflush(stderr);
        ::TerminateProcess(::GetCurrentProcess(), 3);
    }

    static std::wstring windowTextOfStatic(HWND dialog) {
        // A message box shows its text in a static control.
        for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            if (className(c) == L"Static" && ::GetWindowTextLengthW(c) > 0) return windowText(c);
        }
        return {};
    }
    std::atomic<bool> stop_{false};
    std::atomic<bool> answered_{false};
    std::atomic<bool> gaveUp_{false};
    std::wstring seenText_;
    std::thread thread_;
};

class SystemDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.initialize();
        owner = ::CreateWindowExW(0, L"Static", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    }
    void TearDown() override { ::DestroyWindow(owner); }
    Application app;
    HWND owner = nullptr;
};

TEST_F(SystemDialogsTest, MessageBoxShowsItsTextAndReturnsWhenDismissed) {
    Answerer answerer([](HWND dialog) { ::SendMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); });
    systemDialogs().message(owner, L"Готово!", L"Инфо", MB_ICONINFORMATION);
    EXPECT_TRUE(answerer.answered());
    EXPECT_EQ(answerer.seenText(), L"Готово!");
}

TEST_F(SystemDialogsTest, FolderDialogReturnsTheChosenFolderOrNothingOnCancel) {
    TempFolder temp;
    const auto chosen = temp.folder(L"выбор-日本");
    {
        Answerer answerer([&](HWND dialog) {
            ::SendMessageW(::GetDlgItem(dialog, 1152), WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(chosen.wstring().c_str()));
            ::SendMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        });
        const std::wstring result = systemDialogs().chooseFolder(owner, L"Выберите папку", temp.path().wstring());
        EXPECT_TRUE(answerer.answered());
        EXPECT_EQ(result, chosen.wstring());
    }
    {
        Answerer answerer([](HWND dialog) { ::SendMessageW(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0); });
        EXPECT_EQ(systemDialogs().chooseFolder(owner, L"Выберите папку", L"не выбрана"), L"");
        EXPECT_TRUE(answerer.answered());
    }
}

// The completion message with a button of its own: the details button answers true, OK and the close
// box false. (Escape answers as the close box on Windows; Wine's task dialog takes no Escape without a
// Cancel button.)
TEST_F(SystemDialogsTest, MessageWithDetailsTellsWhichButtonWasPressed) {
    struct Case {
        const char* what;
        std::function<void(HWND)> answer;
        bool details;
    };
    auto press = [](const wchar_t* caption) {
        return [caption](HWND dialog) {
            for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
                if (className(c) == L"Button" && windowText(c) == caption) ::SendMessageW(c, BM_CLICK, 0, 0);
            }
        };
    };
    const std::vector<Case> cases{
        {"Подробнее…", press(L"Подробнее…"), true},
        {"OK", [](HWND dialog) { ::SendMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); }, false},
        {"close box", [](HWND dialog) { ::PostMessageW(dialog, WM_CLOSE, 0, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answerer answerer(c.answer);
        EXPECT_EQ(systemDialogs().messageWithDetails(owner, L"Готово!\n\nНе удалось выполнить 2 операции:", L"Внимание",
                                                     MB_ICONWARNING),
                  c.details);
        EXPECT_TRUE(answerer.answered());
    }
}

TEST_F(SystemDialogsTest, SaveDialogReturnsThePathTypedOrNothingOnCancel) {
    TempFolder temp;
    const auto typed = temp.path() / L"список-日本.txt";
    {
        Answerer answerer([&](HWND dialog) {
            ::SendMessageW(::GetDlgItem(dialog, 1152), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.wstring().c_str()));
            ::SendMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        });
        EXPECT_EQ(systemDialogs().chooseSaveFile(owner, L"Сохранить список", L"ошибки.txt"), typed.wstring());
        EXPECT_TRUE(answerer.answered());
    }
    {
        Answerer answerer([](HWND dialog) { ::SendMessageW(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0); });
        EXPECT_EQ(systemDialogs().chooseSaveFile(owner, L"Сохранить список", L"ошибки.txt"), L"");
        EXPECT_TRUE(answerer.answered());
    }
}

}  // namespace
}  // namespace tandemir::ui::test
