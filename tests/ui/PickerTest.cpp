// The browse button of a slot: the dialog loop, the hl.exe test and the NTFS test.
#include <gmock/gmock.h>

#include "UiFixture.h"

namespace tandemir::ui::test {
namespace {

// Dialogs and the volume query are answered by the fixture's recorders, while the folders are real
// ones under temp. Each test queues the player's picks in dialogs.folderAnswers, clicks a slot's
// browse button and then reads what was asked and shown.
class PickerTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        build();
        // This only composes the path; the folder comes to exist when hl.exe is put in it on the
        // next line.
        withGame = temp.path() / L"cs-Ελλάδα";
        temp.file(L"cs-Ελλάδα\\hl.exe");
        noGame = temp.folder(L"пусто");
        // Here hl.exe is itself a folder, and its parent is kept as the pick. A check that only
        // asked whether something of that name exists would accept it.
        hlIsFolder = temp.folder(L"hl-folder\\hl.exe").parent_path();
    }

    // One entry per opening of the dialog, in order, so the length also tells how often it was
    // reopened.
    std::vector<std::wstring> initials() const {
        std::vector<std::wstring> result;
        for (const auto& r : dialogs.folderRequests) result.push_back(r.initial);
        return result;
    }
    std::vector<std::wstring> messageTexts() const {
        std::vector<std::wstring> result;
        for (const auto& m : dialogs.messages) result.push_back(m.text);
        return result;
    }

    TempFolder temp;
    std::filesystem::path withGame, noGame, hlIsFolder;
};

TEST_F(PickerTest, AcceptedFolderFillsTheField) {
    // Answers are used up in order, one per opening of the dialog; an empty string is a cancel.
    dialogs.folderAnswers = {withGame.wstring()};
    // The whole dialog loop runs inside click(), so the results can be checked right after it.
    mainWindow->slot(2).browseButton.click();
    EXPECT_EQ(mainWindow->slot(2).folderField.text(), withGame.wstring());
    ASSERT_EQ(dialogs.folderRequests.size(), 1u);
    EXPECT_EQ(dialogs.folderRequests[0].title, L"Выберите папку");
    // With no game in any slot there is no folder to open beside, so the dialog is handed the
    // field's text as it stands.
    EXPECT_EQ(dialogs.folderRequests[0].initial, L"не выбрана");
    EXPECT_EQ(dialogs.folderRequests[0].owner, mainWindow->hwnd());
    EXPECT_TRUE(dialogs.messages.empty());
    // The volume asked about is the one the first three characters name.
    ASSERT_EQ(fs->volumeQueries.size(), 1u);
    EXPECT_EQ(fs->volumeQueries[0], narrow(withGame.wstring().substr(0, 3)));
}

// An empty slot's picker opens in the folder that holds the last game chosen; a slot with a folder
// of its own opens there.
TEST_F(PickerTest, EmptySlotOpensBesideTheLastGameChosen) {
    const auto other = temp.path() / L"другая";
    temp.file(L"другая\\hl.exe");
    dialogs.folderAnswers = {withGame.wstring(), other.wstring(), L""};
    mainWindow->slot(2).browseButton.click();
    mainWindow->slot(1).browseButton.click();
    mainWindow->slot(2).browseButton.click();
    // Slot 2 first has nothing to go by; slot 1, still empty, gets the parent of slot 2's pick;
    // slot 2 then opens on its own folder, not beside slot 1's newer one.
    EXPECT_EQ(initials(), (std::vector<std::wstring>{L"не выбрана", temp.path().wstring(), withGame.wstring()}));
}

// Before any pick, the last slot that holds a game stands for the last game chosen.
TEST_F(PickerTest, EmptySlotOpensBesideAStoredGame) {
    // Setting the text directly fills the slot without a pick, so no last choice is on record.
    mainWindow->slot(4).folderField.setText(withGame.wstring());
    dialogs.folderAnswers = {L""};
    mainWindow->slot(1).browseButton.click();
    EXPECT_EQ(initials(), std::vector<std::wstring>{temp.path().wstring()});
}

TEST_F(PickerTest, FolderWithoutTheGameIsRefusedAndTheDialogReopensOnIt) {
    struct Case {
        const char* what;
        std::filesystem::path rejected;
    };
    for (const auto& c : {Case{"no hl.exe", noGame}, Case{"hl.exe is a folder", hlIsFolder}}) {
        SCOPED_TRACE(c.what);
        // Both cases share one window, so the records and the field are reset or the second would
        // see the first's.
        dialogs.folderRequests.clear();
        dialogs.messages.clear();
        mainWindow->slot(1).folderField.setText(L"не выбрана");
        dialogs.folderAnswers = {c.rejected.wstring(), L""};
        mainWindow->slot(1).browseButton.click();
        // The Part's words, then the folder the player picked.
        EXPECT_THAT(messageTexts(), ::testing::ElementsAre(L"В этой папке не обнаружен CS 1.6\n\n" + c.rejected.wstring()));
        EXPECT_EQ(dialogs.messages[0].caption, L"Ошибка");
        EXPECT_EQ(dialogs.messages[0].icon, static_cast<UINT>(MB_ICONERROR));
        // That the second case also starts from the placeholder shows that a refused folder is not
        // remembered as the last game chosen.
        EXPECT_THAT(initials(), ::testing::ElementsAre(L"не выбрана", c.rejected.wstring()));
        EXPECT_EQ(mainWindow->slot(1).folderField.text(), L"не выбрана") << "cancelled after the refusal";
    }
}

TEST_F(PickerTest, RefusedThenAcceptedFolder) {
    dialogs.folderAnswers = {noGame.wstring(), withGame.wstring()};
    ::SendMessageW(mainWindow->slot(3).checkBox.hwnd(), BM_CLICK, 0, 0);
    mainWindow->slot(3).folderField.setText(L"Z:\\прежняя");
    mainWindow->slot(3).browseButton.click();
    // The slot's own text decides only the first opening; after the refusal the refused folder
    // takes its place, though the field was not changed.
    EXPECT_THAT(initials(), ::testing::ElementsAre(L"Z:\\прежняя", noGame.wstring()));
    EXPECT_EQ(mainWindow->slot(3).folderField.text(), withGame.wstring());
}

TEST_F(PickerTest, CancelLeavesTheFieldAsItWas) {
    mainWindow->slot(1).folderField.setText(L"Z:\\прежняя");
    // No answer is queued, which the dialog treats as a cancel.
    mainWindow->slot(1).browseButton.click();
    EXPECT_EQ(mainWindow->slot(1).folderField.text(), L"Z:\\прежняя");
    EXPECT_TRUE(dialogs.messages.empty());
    // The volume is asked about only once a folder has been picked.
    EXPECT_TRUE(fs->volumeQueries.empty());
}

TEST_F(PickerTest, OnlyAnNtfsVolumeIsAccepted) {
    struct Case {
        std::optional<std::string> name;
        bool accepted;
    };
    // The whole name is compared without regard to case: "ntfs" passes, while "NTFS5" fails
    // although it begins with the right letters.
    for (const auto& c : {Case{"FAT32", false}, Case{"ntfs", true}, Case{"NTFS", true}, Case{"NTFS5", false},
                          Case{"", false}}) {
        SCOPED_TRACE(c.name.value_or("(unreadable)"));
        fs->volumeName = c.name;
        dialogs.messages.clear();
        // Without this reset, the folder accepted for "NTFS" would still be in the field when
        // "NTFS5" is refused.
        mainWindow->slot(2).folderField.setText(L"не выбрана");
        // This folder does hold hl.exe, so a refusal here can come only from the volume's name.
        dialogs.folderAnswers = {withGame.wstring()};
        mainWindow->slot(2).browseButton.click();
        EXPECT_EQ(mainWindow->slot(2).folderField.text(), c.accepted ? withGame.wstring() : L"не выбрана");
        if (c.accepted) {
            EXPECT_TRUE(dialogs.messages.empty());
        } else {
            // ASSERT ends the test here if no message came, so messages[0] is not read from an
            // empty list.
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text,
                      L"Извините, но эта папка с CS 1.6 не может быть выбрана, т.к. раздел, на котором она "
                      L"расположена, имеет файловую систему, отличную от NTFS.\r\n\r\nПопробуйте преобразовать "
                      L"файловую систему этого раздела в NTFS либо переместите папку на другой раздел с "
                      L"файловой системой NTFS.");
            EXPECT_EQ(dialogs.messages[0].caption, L"Ошибка");
        }
    }
}

TEST(IsNtfsVolume, NetworkPathNamesNoVolumeRoot) {
    // Declared before the wrapper that is built on it, so it is destroyed after it.
    auto real = makePlatformFileSystem();
    VolumeNameFs fs(*real);
    // "\\se" is no drive root, so no file-system name can be read for it.
    EXPECT_FALSE(isNtfsVolume(fs, L"\\\\server\\share\\cs"));
    EXPECT_TRUE(isNtfsVolume(fs, L"Z:\\")) << "Wine calls every drive NTFS";
}

}  // namespace
}  // namespace tandemir::ui::test
