#pragma once
// The settings of the program: which slots are checked, each slot's folder text, the ".ztmp"
// option, the content comparison and the downloads, kept in one registry key. Loaded once while the main window is built, written once when
// the program ends.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/SlotCount.h"

namespace tandemir::settings {

// The registry types as the store tells them apart. An expandable string is not a string here.
enum class ValueType { String, ExpandString, Integer, Binary, Unknown };

// One open registry key. Strings are UTF-8 here and UTF-16 in the registry. No member throws:
// a read that fails is nullopt, a write or deletion that fails is false.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // The stored type as the registry reports it; Unknown also for a missing value.
    virtual ValueType typeOf(const std::string& name) = 0;
    // Only a 4-byte integer reads; any other size or type is nullopt.
    virtual std::optional<std::uint32_t> readInteger(const std::string& name) = 0;
    // Only a plain string reads; the text ends at its first zero character.
    virtual std::optional<std::string> readString(const std::string& name) = 0;
    virtual bool writeInteger(const std::string& name, std::uint32_t value) = 0;
    virtual bool writeString(const std::string& name, const std::string& value) = 0;
    virtual bool deleteValue(const std::string& name) = 0;
};

// Opens (creating if missing) the program's key; null when it cannot be opened at all.
class RegistryAccess {
public:
    virtual ~RegistryAccess() = default;
    virtual std::unique_ptr<RegistryKey> openOrCreateKey() = 0;
};

// One folder slot of the main window as stored.
struct SlotSettings {
    bool checked = false;
    // The field's text. At load: present whenever a string was stored, whether or not it names a
    // folder that still exists; the window decides what to show.
    std::optional<std::string> folderText;
};

struct Settings {
    std::array<SlotSettings, kSlotCount> slots;  // slot 1 first
    bool deleteZtmp = false;
    // Same-sized copies are compared byte by byte before a replacement: on unless the player turned it
    // off. Stored under a value of its own that older versions never read, delete or write.
    bool verifyContent = true;
    // A Steam copy's downloads (cstrike_downloads) taken as part of its resources. Stored after the
    // content comparison, under a value of its own that older versions never read, delete or write.
    bool withDownloads = false;
};

class SettingsStore {
public:
    explicit SettingsStore(std::unique_ptr<RegistryAccess> access);
    ~SettingsStore();
    // Opens the key (kept open until save) and reads it: a box stored as the integer 1 is
    // checked, a folder stored as a string is returned as it is, and each option is on when stored
    // as the integer 1 (the comparison also when no integer is stored). A value that cannot be read counts as having no known type. Slots 1 and 2
    // are checked when no box was, also when the key could not be opened.
    Settings load();
    // Deletes the values of a wrong or unreadable type, then writes every value back (the folder
    // texts as the window shows them; a slot without one as an empty text) and closes the key.
    // Failures are passed over; stores nothing when the key was not opened (or is already closed).
    void save(const Settings& settings);

private:
    std::unique_ptr<RegistryAccess> access_;
    std::unique_ptr<RegistryKey> key_;
};

#ifdef _WIN32
// The real registry: "SOFTWARE\Тандемир" in the 32-bit view, under the local machine where it
// opens with full access, otherwise under the current user.
std::unique_ptr<RegistryAccess> makeWindowsRegistryAccess();
#endif

}  // namespace tandemir::settings
