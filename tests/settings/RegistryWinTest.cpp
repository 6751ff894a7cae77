// The real registry side, on a private key of this test process that is removed before and after
// each case.
#include <windows.h>
#include <sddl.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/UniqueHandle_win.h"
#include "settings/Registry_win.h"
#include "settings/SettingsStore.h"

namespace tandemir::settings {
namespace {

// "110000000": slot 1 first.
std::string checkedMask(const Settings& settings) {
    std::string mask;
    for (const SlotSettings& slot : settings.slots) mask += slot.checked ? '1' : '0';
    return mask;
}

// Removes a key with everything under it, in the given registry view; a missing key is fine.
void removeKey(HKEY root, const std::wstring& path, REGSAM view) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_ALL_ACCESS | view, key.put()) != ERROR_SUCCESS) return;
    ::RegDeleteTreeW(key.get(), nullptr);
    key.reset();
    ::RegDeleteKeyExW(root, path.c_str(), view, 0);
}

struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// The value as stored, read without the code under test.
std::optional<RawValue> rawValue(HKEY root, const std::wstring& path, const wchar_t* name,
                                 REGSAM view = KEY_WOW64_32KEY) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.put()) != ERROR_SUCCESS) return std::nullopt;
    RawValue value;
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.data.resize(size);
    if (::RegQueryValueExW(key.get(), name, nullptr, &value.type, value.data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.data.resize(size);
    return value;
}

RawValue dword(DWORD value) {
    return {REG_DWORD, {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)}};
}

// UTF-16 bytes of `text`, exactly as given (add L'\0' for a terminator).
RawValue wide(DWORD type, const std::wstring& text) {
    const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
    return {type, std::vector<BYTE>(bytes, bytes + text.size() * sizeof(wchar_t))};
}

class RegistryWinTest : public ::testing::Test {
protected:
    void SetUp() override { removeAll(); }
    void TearDown() override { removeAll(); }

    void removeAll() {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) removeKey(root, path_, view);
    }

    // Writes a value as it is, the way another program or an older release might have left it.
    void writeRaw(const wchar_t* name, const RawValue& value) {
        UniqueRegKey key;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, kSettingsKeyAccess, nullptr,
                                    key.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueExW(key.get(), name, 0, value.type, value.data.data(),
                                   static_cast<DWORD>(value.data.size())),
                  ERROR_SUCCESS);
    }

    std::unique_ptr<RegistryAccess> userAccess() { return makeWindowsRegistryAccess({{HKEY_CURRENT_USER, path_}}); }

    const std::wstring path_ = L"SOFTWARE\\ТандемирTest-" + std::to_wstring(::GetCurrentProcessId());
};

TEST_F(RegistryWinTest, WritesIntegersAndStringsWithTheirRegistryTypes) {
    auto key = userAccess()->openOrCreateKey();
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->writeInteger("CheckBox1", 1));
    EXPECT_TRUE(key->writeString("Edit1", "D:\\Игры\\CS 1.6"));
    EXPECT_TRUE(key->writeString("Edit2", ""));

    // The key's Cyrillic name, the types, and the strings in UTF-16 with their terminating zero.
    auto checkBox = rawValue(HKEY_CURRENT_USER, path_, L"CheckBox1");
    ASSERT_TRUE(checkBox);
    EXPECT_EQ(checkBox->type, DWORD(REG_DWORD));
    EXPECT_EQ(checkBox->data, dword(1).data);
    auto edit = rawValue(HKEY_CURRENT_USER, path_, L"Edit1");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->type, DWORD(REG_SZ));
    EXPECT_EQ(edit->data, wide(REG_SZ, std::wstring(L"D:\\Игры\\CS 1.6") + L'\0').data);
    auto empty = rawValue(HKEY_CURRENT_USER, path_, L"Edit2");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->data, wide(REG_SZ, std::wstring(1, L'\0')).data);

    EXPECT_EQ(key->typeOf("CheckBox1"), ValueType::Integer);
    EXPECT_EQ(key->readInteger("CheckBox1"), 1u);
    EXPECT_EQ(key->typeOf("Edit1"), ValueType::String);
    EXPECT_EQ(key->readString("Edit1"), "D:\\Игры\\CS 1.6");
    EXPECT_EQ(key->readString("Edit2"), "");

    EXPECT_TRUE(key->deleteValue("Edit1"));
    EXPECT_FALSE(rawValue(HKEY_CURRENT_USER, path_, L"Edit1"));
    EXPECT_FALSE(key->deleteValue("Edit1")) << "a missing value cannot be deleted";
}

struct ReadCase {
    const char* what;
    RawValue stored;
    ValueType type;
    std::optional<std::uint32_t> integer;
    std::optional<std::string> text;
};

TEST_F(RegistryWinTest, ReadsOnlyWhatHasTheRightTypeAndSize) {
    const std::wstring longText(3000, L'Ж');
    std::string longUtf8;
    for (int i = 0; i < 3000; ++i) longUtf8 += "Ж";
    const ReadCase cases[] = {
        {"a 4-byte REG_DWORD", dword(7), ValueType::Integer, 7u, std::nullopt},
        {"a REG_DWORD of 8 bytes is reported but does not read",
         {REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}}, ValueType::Integer, std::nullopt, std::nullopt},
        {"a REG_DWORD of 2 bytes does not read", {REG_DWORD, {1, 0}}, ValueType::Integer, std::nullopt, std::nullopt},
        {"a REG_SZ with its terminator", wide(REG_SZ, std::wstring(L"Папка") + L'\0'), ValueType::String,
         std::nullopt, "Папка"},
        {"a REG_SZ stored without a terminator", wide(REG_SZ, L"abc"), ValueType::String, std::nullopt, "abc"},
        {"a REG_SZ ends at its first zero", wide(REG_SZ, std::wstring(L"ab\0cd\0", 6)), ValueType::String,
         std::nullopt, "ab"},
        {"a REG_SZ of no bytes", {REG_SZ, {}}, ValueType::String, std::nullopt, ""},
        {"a long REG_SZ", wide(REG_SZ, longText + L'\0'), ValueType::String, std::nullopt, longUtf8},
        {"a REG_EXPAND_SZ is not a string", wide(REG_EXPAND_SZ, std::wstring(L"%TEMP%") + L'\0'),
         ValueType::ExpandString, std::nullopt, std::nullopt},
        {"REG_BINARY", {REG_BINARY, {1, 0, 0, 0}}, ValueType::Binary, std::nullopt, std::nullopt},
        {"REG_QWORD has no known type", {REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}}, ValueType::Unknown, std::nullopt,
         std::nullopt},
        {"REG_MULTI_SZ has no known type", wide(REG_MULTI_SZ, std::wstring(L"a\0\0", 3)), ValueType::Unknown,
         std::nullopt, std::nullopt},
    };

    auto key = userAccess()->openOrCreateKey();
    ASSERT_TRUE(key);
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeRaw(L"Value", c.stored);
        EXPECT_EQ(key->typeOf("Value"), c.type);
        EXPECT_EQ(key->readInteger("Value"), c.integer);
        EXPECT_EQ(key->readString("Value"), c.text);
    }
    ASSERT_TRUE(key->deleteValue("Value"));
    EXPECT_EQ(key->typeOf("Value"), ValueType::Unknown) << "a missing value";
    EXPECT_EQ(key->readInteger("Value"), std::nullopt);
    EXPECT_EQ(key->readString("Value"), std::nullopt);
}

TEST_F(RegistryWinTest, DamagedValuesNeitherStopTheLoadNorSurviveTheExit) {
    writeRaw(L"CheckBox3", {REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}});
    writeRaw(L"CheckBox4", wide(REG_SZ, std::wstring(L"1") + L'\0'));
    writeRaw(L"Edit2", wide(REG_EXPAND_SZ, std::wstring(L"C:\\Игра") + L'\0'));
    writeRaw(L"Edit5", wide(REG_SZ, std::wstring(L"C:\\Игра") + L'\0'));
    writeRaw(L"isDeleteZTMP", {REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}});

    SettingsStore first(userAccess());
    Settings settings = first.load();
    EXPECT_EQ(checkedMask(settings), "110000000");
    EXPECT_EQ(settings.slots[1].folderText, std::nullopt);
    EXPECT_EQ(settings.slots[4].folderText, "C:\\Игра");
    EXPECT_FALSE(settings.deleteZtmp);
    settings.slots[1].folderText = "не выбрана";  // as the window shows a slot without a folder
    settings.slots[6].checked = true;
    settings.deleteZtmp = true;
    first.save(settings);

    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, path_, L"CheckBox3")->data, dword(0).data);
    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, path_, L"CheckBox4")->type, DWORD(REG_DWORD));
    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, path_, L"Edit2")->type, DWORD(REG_SZ));
    EXPECT_EQ(rawValue(HKEY_CURRENT_USER, path_, L"isDeleteZTMP")->data, dword(1).data);

    // The next start finds what the last exit left.
    SettingsStore second(userAccess());
    const Settings again = second.load();
    EXPECT_EQ(checkedMask(again), "110000100");
    EXPECT_EQ(again.slots[1].folderText, "не выбрана");
    EXPECT_EQ(again.slots[4].folderText, "C:\\Игра");
    EXPECT_TRUE(again.deleteZtmp);
}

TEST_F(RegistryWinTest, KeepsTheKeyInThe32BitView) {
    auto key = makeWindowsRegistryAccess({{HKEY_LOCAL_MACHINE, path_}})->openOrCreateKey();
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeInteger("CheckBox1", 1));
    key.reset();

    // Where 32-bit releases of the program found it: under WOW6432Node, not in the 64-bit view.
    EXPECT_TRUE(rawValue(HKEY_LOCAL_MACHINE, path_, L"CheckBox1", KEY_WOW64_32KEY));
    const std::wstring wow = L"SOFTWARE\\WOW6432Node" + path_.substr(std::wstring(L"SOFTWARE").size());
    EXPECT_TRUE(rawValue(HKEY_LOCAL_MACHINE, wow, L"CheckBox1", KEY_WOW64_64KEY));
    EXPECT_FALSE(rawValue(HKEY_LOCAL_MACHINE, path_, L"CheckBox1", KEY_WOW64_64KEY));
}

TEST_F(RegistryWinTest, UsesTheNextLocationWhereFullAccessIsRefused) {
    // A key that refuses to be written, as the local machine's key refuses a user without
    // administrator rights: full access to it is denied.
    const std::wstring refused = path_ + L"\\refused";
    {
        UniqueRegKey made;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, refused.c_str(), 0, nullptr, 0, kSettingsKeyAccess, nullptr,
                                    made.put(), nullptr),
                  ERROR_SUCCESS);
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;0x2;;;WD)(A;;KA;;;WD)",
                                                                           SDDL_REVISION_1, &sd, nullptr));
        const LSTATUS set = ::RegSetKeySecurity(made.get(), DACL_SECURITY_INFORMATION, sd);
        ::LocalFree(sd);
        ASSERT_EQ(set, ERROR_SUCCESS);
    }
    const std::wstring first = path_ + L"\\first";
    const std::wstring second = path_ + L"\\second";
    struct Case {
        const char* what;
        std::vector<KeyLocation> locations;
        const wchar_t* expectedPath;  // null: no key opens
    };
    const Case cases[] = {
        {"the first location opens", {{HKEY_CURRENT_USER, first}, {HKEY_CURRENT_USER, second}}, first.c_str()},
        {"the first is refused", {{HKEY_CURRENT_USER, refused}, {HKEY_CURRENT_USER, second}}, second.c_str()},
        {"none opens", {{HKEY_CURRENT_USER, refused}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& p : {first, second}) removeKey(HKEY_CURRENT_USER, p, KEY_WOW64_32KEY);
        auto key = makeWindowsRegistryAccess(c.locations)->openOrCreateKey();
        ASSERT_EQ(key != nullptr, c.expectedPath != nullptr);
        if (!key) continue;
        ASSERT_TRUE(key->writeInteger("CheckBox1", 1));
        for (const auto& p : {first, second})
            EXPECT_EQ(rawValue(HKEY_CURRENT_USER, p, L"CheckBox1").has_value(), p == c.expectedPath);
    }
    EXPECT_FALSE(rawValue(HKEY_CURRENT_USER, refused, L"CheckBox1"));
}

}  // namespace
}  // namespace tandemir::settings
