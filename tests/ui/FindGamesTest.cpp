// «Найти игры…» in process: the search on the worker, the folders a slot holds marked, and the
// filling of the free slots, which never changes a slot that holds a folder unless the player says
// so, and tells what will not fit or will not sync before anything is filled.
#include <gmock/gmock.h>

#include "UiFixture.h"

namespace tandemir::ui::test {
namespace {

using ::testing::HasSubstr;

class FindGamesTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The walk looks in this test's own folder, not on the drives.
        findOptions.walkRoots = {narrow(temp.path().wstring())};
        build();
    }

    // The game's folder as the search names it: its canonical path.
    std::wstring game(const std::wstring& name) {
        temp.file(name + L"\\hl.exe");
        temp.folder(name + L"\\cstrike");
        return widen(realFs->resolveFolder(narrow((temp.path() / name).wstring())).value());
    }
    // The row that shows this folder.
    std::size_t rowOf(const std::wstring& folder) {
        const auto& games = window().result().games;
        for (std::size_t i = 0; i < games.size(); ++i) {
            if (widen(games[i].folder) == folder) return i;
        }
        ADD_FAILURE() << "no row for " << narrow(folder);
        return 0;
    }
    void setSlot(int n, bool checked, const std::wstring& folder) {
        mainWindow->slot(n).checkBox.setChecked(checked);
        mainWindow->slot(n).folderField.setText(folder);
        mainWindow->onSlotToggled(n);
    }
    std::wstring slotText(int n) { return mainWindow->slot(n).folderField.text(); }
    void search() {
        ::SendMessageW(mainWindow->hwnd(), WM_COMMAND, mainWindow->findGamesItem, 0);
        ASSERT_TRUE(pumpUntil([&] { return !mainWindow->runInProgress() && !window().searching(); }));
        ASSERT_TRUE(window().isVisible());
    }
    FindGamesWindow& window() { return mainWindow->findGamesWindow(); }
    // Row i's box, as the player sees it.
    std::wstring rowText(std::size_t i) { return window().rows[i].choice.text() + L" | " + window().rows[i].details.text(); }

    TempFolder temp;
};

TEST_F(FindGamesTest, FillsTheFreeSlotsInOrderAndMarksThem) {
    const std::wstring a = game(L"a"), b = game(L"b"), c = game(L"c");
    const std::wstring other = temp.folder(L"not a game").wstring();
    setSlot(1, true, a);
    setSlot(2, true, L"не выбрана");
    setSlot(3, false, other);  // holds a folder: not free
    search();
    ASSERT_EQ(window().result().games.size(), 3u);
    EXPECT_THAT(rowText(rowOf(a)), HasSubstr(L"— уже в слоте №1"));
    EXPECT_FALSE(window().rows[rowOf(a)].choice.isEnabled());
    EXPECT_TRUE(window().rows[rowOf(b)].choice.checked());
    EXPECT_TRUE(window().rows[rowOf(c)].choice.checked());

    window().fillButton.click();
    EXPECT_TRUE(dialogs.questions.empty()) << "nothing to ask: the free slots take both";
    // In the order they are listed, into slot 2 and then 4: slot 3 holds a folder.
    const std::wstring first = rowOf(b) < rowOf(c) ? b : c, second = first == b ? c : b;
    EXPECT_EQ(slotText(1), a);
    EXPECT_EQ(slotText(2), first);
    EXPECT_EQ(slotText(3), other);
    EXPECT_FALSE(mainWindow->slot(3).checkBox.checked());
    EXPECT_EQ(slotText(4), second);
    EXPECT_TRUE(mainWindow->slot(2).checkBox.checked());
    EXPECT_TRUE(mainWindow->slot(4).checkBox.checked());
    EXPECT_TRUE(mainWindow->slot(4).browseButton.isEnabled());
    EXPECT_THAT(rowText(rowOf(first)), HasSubstr(L"— уже в слоте №2"));
    EXPECT_THAT(rowText(rowOf(second)), HasSubstr(L"— уже в слоте №4"));
    EXPECT_EQ(slotText(5), L"не выбрана");
}

// Every slot holds a folder; the unmarked one is offered, and changes only on Yes. What then still
// does not fit is told before anything is filled.
TEST_F(FindGamesTest, AFilledSlotChangesOnlyWhenThePlayerSaysSo) {
    const std::wstring b = game(L"b"), c = game(L"c");
    for (int n = 1; n <= 9; ++n) setSlot(n, n != 9, temp.folder(L"f" + std::to_wstring(n)).wstring());
    const std::wstring ninth = slotText(9);
    search();
    ASSERT_EQ(window().result().games.size(), 2u);

    dialogs.askAnswers = {false};
    window().fillButton.click();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_THAT(dialogs.questions[0].text, HasSubstr(L"Свободных слотов: 0, выбрано папок: 2."));
    EXPECT_THAT(dialogs.questions[0].text, HasSubstr(L"неотмеченные слоты №9?"));
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_THAT(dialogs.messages[0].text, HasSubstr(L"Свободных слотов нет"));
    EXPECT_EQ(slotText(9), ninth);
    EXPECT_FALSE(mainWindow->slot(9).checkBox.checked());

    dialogs.askAnswers = {true, false};
    window().fillButton.click();
    ASSERT_EQ(dialogs.questions.size(), 3u);
    EXPECT_THAT(dialogs.questions[2].text, HasSubstr(L"В слоты поместятся только первые 1 из 2"));
    EXPECT_EQ(slotText(9), ninth) << "No to the second question fills nothing";

    dialogs.askAnswers = {true, true};
    window().fillButton.click();
    const std::wstring first = widen(window().result().games[0].folder);
    EXPECT_TRUE(first == b || first == c);
    EXPECT_EQ(slotText(9), first);
    EXPECT_TRUE(mainWindow->slot(9).checkBox.checked());
    for (int n = 1; n <= 8; ++n) EXPECT_EQ(slotText(n), (temp.path() / (L"f" + std::to_wstring(n))).wstring()) << n;
    EXPECT_THAT(rowText(0), HasSubstr(L"— уже в слоте №9"));
    EXPECT_THAT(rowText(1), ::testing::Not(HasSubstr(L"уже в слоте")));
}

// A marked slot on another drive than the folders found: told, with the question, before anything
// is filled.
TEST_F(FindGamesTest, FoldersOnDifferentDrivesAreToldFirst) {
    const std::wstring b = game(L"b");
    const std::wstring elsewhere = temp.path().wstring().starts_with(L"Z:") ? L"C:\\windows" : L"Z:\\tmp";
    setSlot(1, true, elsewhere);
    search();
    dialogs.askAnswers = {false};
    window().fillButton.click();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_THAT(dialogs.questions[0].text, HasSubstr(L"Папки лежат на разных дисках"));
    EXPECT_THAT(dialogs.questions[0].text, HasSubstr(L"Заполнить слоты?"));
    EXPECT_EQ(slotText(2), L"не выбрана");
    dialogs.askAnswers = {true};
    window().fillButton.click();
    EXPECT_EQ(slotText(2), b);
}

// The check mark of the window is the menu's, and a Steam copy with downloads makes it offered.
TEST_F(FindGamesTest, OffersTheDownloadsForASteamCopy) {
    game(L"Steam\\steamapps\\common\\Half-Life");
    temp.folder(L"Steam\\steamapps\\common\\Half-Life\\cstrike_downloads\\maps");
    search();
    ASSERT_EQ(window().result().games.size(), 1u);
    EXPECT_TRUE(::IsWindowVisible(window().downloadsBox.hwnd()));
    EXPECT_FALSE(window().downloadsBox.checked());
    ::SendMessageW(window().downloadsBox.hwnd(), BM_CLICK, 0, 0);
    pump();
    EXPECT_TRUE(mainWindow->withDownloads());
    EXPECT_TRUE(mainWindow->menu.isChecked(mainWindow->withDownloadsItem));
}

}  // namespace
}  // namespace tandemir::ui::test
