/*
 * Keeps settings values in the Windows registry behind the RegistryKey and RegistryAccess
 * interfaces. A WindowsAccess tries its locations in order and hands out the first key it can open
 * or create, as a WindowsKey that owns the handle. Names and text are widened for the system
 * calls, and text read is narrowed on the way back. Failures come back as Unknown, nullopt, false
 * or a null pointer, without the system's error code.
 */
#include "settings/Registry_win.h"

#include <utility>

#include "base/RegistryText_win.h"
#include "base/UniqueHandle_win.h"
#include "base/WinText_win.h"

namespace tandemir::settings {
namespace {

ValueType typeFromRegistry(DWORD type) {
    switch (type) {
    case REG_SZ: return ValueType::String;
    case REG_EXPAND_SZ: return ValueType::ExpandString;
    case REG_DWORD: return ValueType::Integer;
    case REG_BINARY: return ValueType::Binary;
    default: return ValueType::Unknown;
    }
}

class WindowsKey final : public RegistryKey {
public:
    explicit WindowsKey(UniqueRegKey key) : key_(std::move(key)) {}

    ValueType typeOf(const std::string& name) override {
        DWORD type = REG_NONE;
        // With neither a data buffer nor a size the call reports just the type, so the value's
        // length does not matter. A missing value gives Unknown, as does a type the switch does
        // not map, such as REG_QWORD.
        const LSTATUS status = ::RegQueryValueExW(key_.get(), widen(name).c_str(), nullptr, &type, nullptr, nullptr);
        return status == ERROR_SUCCESS ? typeFromRegistry(type) : ValueType::Unknown;
    }

    std::optional<std::uint32_t> readInteger(const std::string& name) override {
        DWORD type = REG_NONE;
        DWORD value = 0;
        DWORD size = sizeof value;
        // A REG_DWORD holding more than four bytes fails here with ERROR_MORE_DATA; fewer bytes
        // succeed with a short size. Neither is an integer the store can use.
        const LSTATUS status = ::RegQueryValueExW(key_.get(), widen(name).c_str(), nullptr, &type,
                                                  reinterpret_cast<BYTE*>(&value), &size);
        // The type has to be checked too: the text "1" stored as REG_SZ also takes four bytes (one
        // character and its zero) and would otherwise pass for a number.
        if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return std::nullopt;
        return value;
    }

    std::optional<std::string> readString(const std::string& name) override {
        const auto text = readRegistryString(key_.get(), widen(name));
        if (!text) return std::nullopt;
        return narrow(*text);
    }

    bool writeInteger(const std::string& name, std::uint32_t value) override {
        const DWORD data = value;
        return ::RegSetValueExW(key_.get(), widen(name).c_str(), 0, REG_DWORD,
                                reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
    }

    bool writeString(const std::string& name, const std::string& value) override {
        // The registry counts bytes, not characters: "ab" is stored as (2 + 1) * 2 = 6.
        const std::wstring text = widen(value);
        // Stored with its terminating zero, as REG_SZ readers expect.
        const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        return ::RegSetValueExW(key_.get(), widen(name).c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(text.c_str()), bytes) == ERROR_SUCCESS;
    }

    bool deleteValue(const std::string& name) override {
        // Deleting a value that is not there also returns false.
        return ::RegDeleteValueW(key_.get(), widen(name).c_str()) == ERROR_SUCCESS;
    }

private:
    UniqueRegKey key_;
};

class WindowsAccess final : public RegistryAccess {
public:
    explicit WindowsAccess(std::vector<KeyLocation> locations) : locations_(std::move(locations)) {}

    std::unique_ptr<RegistryKey> openOrCreateKey() override {
        // A location that refuses kSettingsKeyAccess is passed over for the next one; null is
        // returned when none opens or the list is empty.
        for (const KeyLocation& location : locations_) {
            UniqueRegKey key;
            const LSTATUS status = ::RegCreateKeyExW(location.root, location.path.c_str(), 0, nullptr,
                                                     REG_OPTION_NON_VOLATILE, kSettingsKeyAccess, nullptr,
                                                     key.put(), nullptr);
            if (status == ERROR_SUCCESS) return std::make_unique<WindowsKey>(std::move(key));
        }
        return nullptr;
    }

private:
    std::vector<KeyLocation> locations_;
};

}  // namespace

std::vector<KeyLocation> programKeyLocations() {
    // The order is the preference: the per-user key is used only when the machine-wide one can be
    // neither opened nor created.
    return {{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Тандемир"}, {HKEY_CURRENT_USER, L"SOFTWARE\\Тандемир"}};
}

std::unique_ptr<RegistryAccess> makeWindowsRegistryAccess(std::vector<KeyLocation> locations) {
    return std::make_unique<WindowsAccess>(std::move(locations));
}

std::unique_ptr<RegistryAccess> makeWindowsRegistryAccess() {
    return makeWindowsRegistryAccess(programKeyLocations());
}

}  // namespace tandemir::settings
