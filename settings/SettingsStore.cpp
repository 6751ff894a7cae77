#include "settings/SettingsStore.h"

#include <string>
#include <utility>

#include "base/SlotCount.h"

namespace tandemir::settings {
namespace {

const std::string kDeleteZtmpName = "isDeleteZTMP";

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

}  // namespace

SettingsStore::SettingsStore(std::unique_ptr<RegistryAccess> access) : access_(std::move(access)) {}

SettingsStore::~SettingsStore() = default;

void SettingsStore::load(FileSystem& fs, SlotsView& slots, bool& isDeleteZTMP) {
    key_ = access_ ? access_->openOrCreateKey() : nullptr;
    int checked = 0;
    if (key_) {
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            if (integerValue(*key_, checkBoxName(slot)) == 1u) {
                slots.setChecked(slot, true);
                ++checked;
            }
        }
        // A stored folder is shown whether or not its slot is checked; the picker's checks
        // (hl.exe, NTFS) are not made here, only that the folder still exists.
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            const auto text = stringValue(*key_, editName(slot));
            if (text && fs.folderExists(*text)) slots.setFolderText(slot, *text);
        }
        if (integerValue(*key_, kDeleteZtmpName) == 1u) isDeleteZTMP = true;
    }
    // The default applies only when nothing at all was checked from the registry.
    if (checked == 0) {
        slots.setChecked(1, true);
        slots.setChecked(2, true);
    }
}

void SettingsStore::save(const SlotsView& slots, bool isDeleteZTMP) {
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

    for (int slot = 1; slot <= kSlotCount; ++slot) {
        key.writeInteger(checkBoxName(slot), slots.isChecked(slot) ? 1u : 0u);
    }
    key.writeInteger(kDeleteZtmpName, isDeleteZTMP ? 1u : 0u);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        key.writeString(editName(slot), slots.folderText(slot));
    }
    key_.reset();
}

}  // namespace tandemir::settings
