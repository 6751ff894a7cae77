// The store's load and save against a key held in memory: which stored values the load returns,
// which are thrown away, and what the key holds after the next exit.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/MemoryRegistry.h"
#include "settings/SettingsStore.h"

namespace tandemir::settings {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// What the window shows in a slot's field until a folder is chosen.
const std::string kNone = "не выбрана";
const std::string kCs1 = "C:\\Games\\CS 1.6";
const std::string kCs2 = "D:\\Игры\\Counter-Strike";
const std::string kGone = "E:\\Старая папка";

MemoryValue integer(std::uint32_t value) { return MemoryValue::integer(value); }
MemoryValue string(const std::string& text) { return MemoryValue::string(text); }
// Eight bytes under the integer type: the real registry fails to read it into four.
MemoryValue oversizeInteger() { return MemoryValue::raw(ValueType::Integer, {1, 0, 0, 0, 0, 0, 0, 0}); }
MemoryValue unreadable(MemoryValue value) {
    value.readFails = true;
    return value;
}

// "110000000": slot 1 first.
std::string checkedMask(const Settings& settings) {
    std::string mask;
    for (const SlotSettings& slot : settings.slots) mask += slot.checked ? '1' : '0';
    return mask;
}

// The slots as the window shows what was loaded: "не выбрана" where no folder text came back.
// (The window also drops a folder that no longer exists; its own tests show that.)
Settings asShown(Settings loaded) {
    for (SlotSettings& slot : loaded.slots) {
        if (!slot.folderText) slot.folderText = kNone;
    }
    return loaded;
}

// A restart: what the key holds, the load, then an exit with the window left as the load set it.
struct RestartCase {
    const char* what;
    std::map<std::string, MemoryValue> stored;
    std::string checkedAfterLoad;              // slot 1 first
    std::map<int, std::string> textsAfterLoad; // slots not named come back without a text
    bool ztmpAfterLoad = false;
    std::map<std::string, MemoryValue> afterSave;  // the named values as the exit leaves them
    bool verifyAfterLoad = true;  // the comparison is on until the player turns it off
    bool downloadsAfterLoad = false;
};

const RestartCase kRestartCases[] = {
    {"empty key: slots 1 and 2 by default, the comparison on, every value written",
     {}, "110000000", {}, false,
     {{"CheckBox1", integer(1)}, {"CheckBox2", integer(1)}, {"CheckBox3", integer(0)},
      {"isDeleteZTMP", integer(0)}, {"Edit1", string(kNone)}, {"Edit9", string(kNone)},
      {"isVerifyContent", integer(1)}, {"isWithDownloads", integer(0)}}},
    {"the settings of a version before the comparison (no isVerifyContent): the comparison on",
     {{"CheckBox1", integer(1)}, {"CheckBox3", integer(1)}, {"isDeleteZTMP", integer(1)}}, "101000000", {}, true,
     {{"isVerifyContent", integer(1)}}, true},
    {"isVerifyContent stored as 0: the player turned the comparison off, and it stays off",
     {{"isVerifyContent", integer(0)}}, "110000000", {}, false, {{"isVerifyContent", integer(0)}}, false},
    {"all nine boxes stored as 0: slots 1 and 2 checked anyway",
     {{"CheckBox1", integer(0)}, {"CheckBox2", integer(0)}, {"CheckBox3", integer(0)},
      {"CheckBox4", integer(0)}, {"CheckBox5", integer(0)}, {"CheckBox6", integer(0)},
      {"CheckBox7", integer(0)}, {"CheckBox8", integer(0)}, {"CheckBox9", integer(0)}},
     "110000000", {}, false,
     {{"CheckBox1", integer(1)}, {"CheckBox2", integer(1)}, {"CheckBox9", integer(0)}}},
    {"only 1 counts as checked: 2 and 0xFFFFFFFF leave their boxes alone",
     {{"CheckBox3", integer(2)}, {"CheckBox4", integer(0xFFFFFFFF)}, {"CheckBox6", integer(1)}},
     "000001000", {}, false,
     {{"CheckBox3", integer(0)}, {"CheckBox4", integer(0)}, {"CheckBox6", integer(1)}}},
    {"only slot 5 stored as checked: slots 1 and 2 stay unchecked",
     {{"CheckBox5", integer(1)}}, "000010000", {}, false,
     {{"CheckBox1", integer(0)}, {"CheckBox2", integer(0)}, {"CheckBox5", integer(1)}}},
    {"a folder text comes back as stored, also one whose folder is gone: the window checks",
     {{"CheckBox3", integer(1)}, {"Edit3", string(kGone)}}, "001000000", {{3, kGone}}, false,
     {{"Edit3", string(kGone)}}},
    {"a folder text comes back also when its slot is unchecked",
     {{"CheckBox1", integer(1)}, {"Edit1", string(kCs1)}, {"Edit7", string(kCs2)}},
     "100000000", {{1, kCs1}, {7, kCs2}}, false,
     {{"CheckBox7", integer(0)}, {"Edit1", string(kCs1)}, {"Edit7", string(kCs2)}}},
    {"a stored string ends at its first zero character",
     {{"Edit2", MemoryValue::raw(ValueType::String, {'C', ':', '\\', 'x', 0, 'y'})}},
     "110000000", {{2, "C:\\x"}}, false, {{"Edit2", string("C:\\x")}}},
    {"an expandable string is not a string: not applied, rewritten as a plain string",
     {{"Edit4", MemoryValue::expandString(kCs1)}}, "110000000", {}, false,
     {{"Edit4", string(kNone)}}},
    {"a box stored as a string: not applied, rewritten as an integer",
     {{"CheckBox4", string("1")}}, "110000000", {}, false,
     {{"CheckBox4", integer(0)}}},
    {"a box stored as raw bytes 01 00 00 00: not an integer",
     {{"CheckBox4", MemoryValue::raw(ValueType::Binary, {1, 0, 0, 0})}}, "110000000", {}, false,
     {{"CheckBox4", integer(0)}}},
    {"an integer of eight bytes cannot be read: not applied, rewritten with four",
     {{"CheckBox3", oversizeInteger()}, {"isDeleteZTMP", oversizeInteger()}}, "110000000", {}, false,
     {{"CheckBox3", integer(0)}, {"isDeleteZTMP", integer(0)}}},
    {"an integer of two bytes cannot be read either",
     {{"CheckBox3", MemoryValue::raw(ValueType::Integer, {1, 0})}}, "110000000", {}, false,
     {{"CheckBox3", integer(0)}}},
    {"a string whose read fails: not applied, rewritten",
     {{"Edit1", unreadable(string(kCs1))}}, "110000000", {}, false, {{"Edit1", string(kNone)}}},
    {"a folder text stored as an integer: ignored, rewritten as a string",
     {{"Edit5", integer(1)}}, "110000000", {}, false, {{"Edit5", string(kNone)}}},
    {"isDeleteZTMP stored as 1 turns the option on",
     {{"isDeleteZTMP", integer(1)}}, "110000000", {}, true, {{"isDeleteZTMP", integer(1)}}},
    {"isDeleteZTMP stored as the string \"1\" leaves it off",
     {{"isDeleteZTMP", string("1")}}, "110000000", {}, false, {{"isDeleteZTMP", integer(0)}}},
    {"isVerifyContent stored as 1 turns the comparison on, and leaves the .ztmp option alone",
     {{"isVerifyContent", integer(1)}}, "110000000", {}, false,
     {{"isVerifyContent", integer(1)}, {"isDeleteZTMP", integer(0)}}},
    {"isVerifyContent stored as the string \"0\" holds no value: on, rewritten as an integer",
     {{"isVerifyContent", string("0")}, {"isDeleteZTMP", integer(1)}}, "110000000", {}, true,
     {{"isVerifyContent", integer(1)}, {"isDeleteZTMP", integer(1)}}},
    {"isVerifyContent of eight bytes cannot be read: on, rewritten with four",
     {{"isVerifyContent", oversizeInteger()}}, "110000000", {}, false, {{"isVerifyContent", integer(1)}}},
    {"isVerifyContent stored as 2: only 1 is on",
     {{"isVerifyContent", integer(2)}}, "110000000", {}, false, {{"isVerifyContent", integer(0)}}, false},
    {"isWithDownloads stored as 1 takes the downloads, and leaves the other options alone",
     {{"isWithDownloads", integer(1)}}, "110000000", {}, false,
     {{"isWithDownloads", integer(1)}, {"isVerifyContent", integer(1)}, {"isDeleteZTMP", integer(0)}}, true, true},
    {"isWithDownloads stored as a string: off, rewritten as an integer",
     {{"isWithDownloads", string("1")}, {"isVerifyContent", integer(0)}}, "110000000", {}, false,
     {{"isWithDownloads", integer(0)}, {"isVerifyContent", integer(0)}}, false, false},
};

TEST(SettingsStoreRestart, LoadsWhatIsValidAndRewritesTheRest) {
    for (const RestartCase& c : kRestartCases) {
        SCOPED_TRACE(c.what);
        MemoryRegistry registry;
        registry.values = c.stored;
        SettingsStore store(registry.access());

        const Settings loaded = store.load();
        EXPECT_EQ(checkedMask(loaded), c.checkedAfterLoad);
        for (int slot = 1; slot <= 9; ++slot) {
            const auto it = c.textsAfterLoad.find(slot);
            const auto expected = it == c.textsAfterLoad.end() ? std::nullopt : std::optional(it->second);
            EXPECT_EQ(loaded.slots[static_cast<size_t>(slot - 1)].folderText, expected) << "slot " << slot;
        }
        EXPECT_EQ(loaded.deleteZtmp, c.ztmpAfterLoad);
        EXPECT_EQ(loaded.verifyContent, c.verifyAfterLoad);
        EXPECT_EQ(loaded.withDownloads, c.downloadsAfterLoad);

        store.save(asShown(loaded));
        for (const auto& [name, expected] : c.afterSave) {
            ASSERT_TRUE(registry.values.count(name)) << name;
            EXPECT_EQ(registry.values.at(name), expected) << name;
        }
        EXPECT_EQ(registry.values.size(), 21u) << "exactly the twenty-one values of the program";
        EXPECT_EQ(registry.openKeys(), 0) << "the exit closes the key";
    }
}

TEST(SettingsStoreLoad, KeyThatCannotBeOpenedGivesDefaultsAndTheExitStoresNothing) {
    MemoryRegistry registry;
    registry.refuseOpen = true;
    registry.values = {{"CheckBox5", integer(1)}, {"Edit5", string(kCs1)}, {"isDeleteZTMP", integer(1)}};
    const auto before = registry.values;
    SettingsStore store(registry.access());

    Settings loaded = store.load();
    EXPECT_EQ(checkedMask(loaded), "110000000");
    EXPECT_EQ(loaded.slots[4].folderText, std::nullopt);
    EXPECT_FALSE(loaded.deleteZtmp);
    EXPECT_TRUE(loaded.verifyContent) << "no stored value: the comparison on";

    loaded.slots[8].checked = true;
    loaded.deleteZtmp = true;
    store.save(asShown(loaded));
    EXPECT_THAT(registry.changes, IsEmpty());
    EXPECT_EQ(registry.values, before);
}

std::vector<std::string> writesOfEverySlot(const std::string& prefix, const std::vector<std::string>& shown) {
    std::vector<std::string> writes;
    for (size_t i = 0; i < shown.size(); ++i) writes.push_back("write " + prefix + std::to_string(i + 1) + "=" + shown[i]);
    return writes;
}

TEST(SettingsStoreSave, DeletesWrongTypesFirstThenWritesBoxesOptionAndFolders) {
    MemoryRegistry registry;
    registry.values = {
        {"Edit2", MemoryValue::expandString(kCs1)}, {"Edit1", string(kCs1)},
        {"CheckBox4", string("1")},                 {"CheckBox1", integer(1)},
        {"isDeleteZTMP", oversizeInteger()},        {"isVerifyContent", MemoryValue::expandString("1")},
        {"isWithDownloads", string("0")},
    };
    // The rest are stored with their right types, so only the three above are deleted.
    for (int slot = 3; slot <= 9; ++slot) registry.values["Edit" + std::to_string(slot)] = string(kNone);
    for (int slot : {2, 3, 5, 6, 7, 8, 9}) registry.values["CheckBox" + std::to_string(slot)] = integer(0);
    SettingsStore store(registry.access());
    Settings shown = asShown(store.load());
    shown.slots[8] = {true, kCs2};
    shown.deleteZtmp = true;
    shown.verifyContent = true;
    shown.withDownloads = true;

    store.save(shown);

    // An older version writes the same values in the same order; the comparison's value and then the
    // downloads' come last.
    std::vector<std::string> expected = {"delete Edit2", "delete CheckBox4", "delete isDeleteZTMP",
                                         "delete isVerifyContent", "delete isWithDownloads"};
    for (auto part : {writesOfEverySlot("CheckBox", {"1", "0", "0", "0", "0", "0", "0", "0", "1"}),
                      std::vector<std::string>{"write isDeleteZTMP=1"},
                      writesOfEverySlot("Edit", {kCs1, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kCs2}),
                      std::vector<std::string>{"write isVerifyContent=1", "write isWithDownloads=1"}})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_THAT(registry.changes, ElementsAreArray(expected));
}

TEST(SettingsStoreSave, ASlotWithoutAFolderTextIsStoredEmpty) {
    MemoryRegistry registry;
    SettingsStore store(registry.access());
    store.load();
    store.save(Settings{});
    EXPECT_EQ(registry.values.at("Edit1"), string(""));
    EXPECT_EQ(registry.values.at("Edit9"), string(""));
}

TEST(SettingsStoreSave, AFailedWriteIsPassedOverAndTheRestAreStillWritten) {
    MemoryRegistry registry;
    registry.failingWrites = {"CheckBox1", "isDeleteZTMP"};
    SettingsStore store(registry.access());
    Settings shown = asShown(store.load());
    shown.deleteZtmp = true;
    store.save(shown);

    EXPECT_EQ(registry.values.count("CheckBox1"), 0u);
    EXPECT_EQ(registry.values.count("isDeleteZTMP"), 0u);
    EXPECT_EQ(registry.values.at("CheckBox2"), integer(1));
    EXPECT_EQ(registry.values.at("Edit9"), string(kNone));
    EXPECT_EQ(registry.values.size(), 19u);
}

TEST(SettingsStoreSave, StoresNothingWithoutALoadOrASecondTime) {
    MemoryRegistry registry;
    SettingsStore never(registry.access());
    never.save(asShown({}));
    EXPECT_THAT(registry.changes, IsEmpty());

    SettingsStore twice(registry.access());
    const Settings shown = asShown(twice.load());
    twice.save(shown);
    registry.changes.clear();
    twice.save(shown);
    EXPECT_THAT(registry.changes, IsEmpty()) << "the key was closed by the first save";
}

}  // namespace
}  // namespace tandemir::settings
