// The real message box and folder dialog, answered from a second thread as a user would.
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "UiFixture.h"

namespace tandemir::ui::test {
namespace {

// The first visible dialog window of this process, or null.
HWND findDialog() {
    struct Search {
        HWND found = nullptr;
    } search;
    ::EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(hwnd, &pid);
            if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(hwnd) && className(hwnd) == L"#32770") {
                reinterpret_cast<Search*>(data)->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits for a dialog, lets `answer` act on it, and reports what it saw.
class Answerer {
public:
    explicit Answerer(std::function<void(HWND)> answer)
        : thread_([this, answer = std::move(answer)] {
              for (int i = 0; i < 400 && !stop_; ++i) {
                  if (HWND dialog = findDialog()) {
                      seenText_ = windowTextOfStatic(dialog);
                      // Said before answering: the answer closes the dialog, and the test thread
                      // may read this before this thread runs again.
                      answered_ = true;
                      answer(dialog);
                      return;
                  }
                  ::Sleep(25);
              }
          }) {}
    ~Answerer() {
        stop_ = true;
        thread_.join();
    }
    bool answered() const { return answered_; }
    const std::wstring& seenText() const { return seenText_; }

private:
    static std::wstring windowTextOfStatic(HWND dialog) {
        // A message box shows its text in a static control.
        for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            if (className(c) == L"Static" && ::GetWindowTextLengthW(c) > 0) return windowText(c);
        }
        return {};
    }
    std::atomic<bool> stop_{false};
    std::atomic<bool> answered_{false};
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

}  // namespace
}  // namespace tandemir::ui::test
