#include "settings/SettingsStore.h"

#include <string>
#include <utility>

namespace tandemir::settings {
namespace {

const std::string kDeleteZtmpName = "isDeleteZTMP";
const std::string kVerifyContentName = "isVerifyContent";
const std::string kWithDownloadsName = "isWithDownloads";

std::string checkBoxName(int slot) { return "CheckBox" + std::to_string(slot); }
std::string editName(int slot) { return "Edit" + std::to_string(slot); }

// A value counts as a string or an integer only if it also reads as one: an integer stored with
// more than four bytes, or a read that fails, is treated like any other value of no known type
// (ignored at load, deleted and written again at save) instead of stopping the program.
std::optional<std::string> stringValue(RegistryKey& key, const std::string& name) {
    if (key.typeOf(name) != ValueType::String) return std::nullopt;
    return key.readString(name);
}

std::optional<std::uint32_t> integerValue(RegistryKey& key, const std::string& name) {
    if (key.typeOf(name) != ValueType::Integer) return std::nullopt;
    return key.readInteger(name);
}

SlotSettings& slotOf(Settings& settings, int slot) {
    return settings.slots.at(static_cast<size_t>(slot - 1));
}
const SlotSettings& slotOf(const Settings& settings, int slot) {
    return settings.slots.at(static_cast<size_t>(slot - 1));
}

}  // namespace

SettingsStore::SettingsStore(std::unique_ptr<RegistryAccess> access) : access_(std::move(access)) {}

SettingsStore::~SettingsStore() = default;

Settings SettingsStore::load() {
    Settings settings;
    key_ = access_ ? access_->openOrCreateKey() : nullptr;
    bool anyChecked = false;
    if (key_) {
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            if (integerValue(*key_, checkBoxName(slot)) == 1u) {
                slotOf(settings, slot).checked = true;
                anyChecked = true;
            }
        }
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            slotOf(settings, slot).folderText = stringValue(*key_, editName(slot));
        }
        settings.deleteZtmp = integerValue(*key_, kDeleteZtmpName) == 1u;
        // On until the player turns it off: a key written before the comparison existed, or one whose
        // value cannot be read, holds no choice of theirs.
        if (const auto stored = integerValue(*key_, kVerifyContentName)) settings.verifyContent = *stored == 1u;
        settings.withDownloads = integerValue(*key_, kWithDownloadsName) == 1u;
    }
    // The default applies only when nothing at all was checked from the registry.
    if (!anyChecked) {
        slotOf(settings, 1).checked = true;
        slotOf(settings, 2).checked = true;
    }
    return settings;
}

void SettingsStore::save(const Settings& settings) {
    if (!key_) return;
    RegistryKey& key = *key_;
    // Wrong-typed values go first; a deletion that fails (the value is missing) changes nothing.
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (!stringValue(key, editName(slot))) key.deleteValue(editName(slot));
    }
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (!integerValue(key, checkBoxName(slot))) key.deleteValue(checkBoxName(slot));
    }
    if (!integerValue(key, kDeleteZtmpName)) key.deleteValue(kDeleteZtmpName);
    if (!integerValue(key, kVerifyContentName)) key.deleteValue(kVerifyContentName);
    if (!integerValue(key, kWithDownloadsName)) key.deleteValue(kWithDownloadsName);

    for (int slot = 1; slot <= kSlotCount; ++slot) {
        key.writeInteger(checkBoxName(slot), slotOf(settings, slot).checked ? 1u : 0u);
    }
    key.writeInteger(kDeleteZtmpName, settings.deleteZtmp ? 1u : 0u);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        key.writeString(editName(slot), slotOf(settings, slot).folderText.value_or(""));
    }
    // Last, after everything an older version writes too.
    key.writeInteger(kVerifyContentName, settings.verifyContent ? 1u : 0u);
    key.writeInteger(kWithDownloadsName, settings.withDownloads ? 1u : 0u);
    key_.reset();
}

}  // namespace tandemir::settings
