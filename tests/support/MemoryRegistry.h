#pragma once
// A registry key held in memory, for tests of the store without Windows. It holds values of any
// type and size, including ones the real registry would refuse to read back as the store expects,
// and records every change in order.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/find/RegistryReader.h"
#include "settings/SettingsStore.h"

namespace tandemir::settings {

struct MemoryValue {
    ValueType type = ValueType::Unknown;
    std::vector<std::uint8_t> data;  // an integer is its little-endian bytes, a string its UTF-8
    bool readFails = false;          // its type is reported but every read of it fails

    static MemoryValue integer(std::uint32_t value);
    static MemoryValue string(const std::string& text);
    static MemoryValue expandString(const std::string& text);
    static MemoryValue raw(ValueType type, std::vector<std::uint8_t> data);

    friend bool operator==(const MemoryValue&, const MemoryValue&) = default;
};

// The state of the one key; accesses and keys made from it refer to it and must not outlive it.
class MemoryRegistry {
public:
    std::map<std::string, MemoryValue> values;
    bool refuseOpen = false;               // openOrCreateKey answers null
    std::set<std::string> failingWrites;   // writes of these names fail and change nothing
    std::vector<std::string> changes;      // "delete NAME", "write NAME=VALUE", in call order

    std::unique_ptr<RegistryAccess> access();
    int openKeys() const { return openKeys_; }

private:
    friend class MemoryKey;
    int openKeys_ = 0;
};

}  // namespace tandemir::settings

namespace tandemir {

// Other programs' keys held in memory, as a search for games reads them; values are typed as the
// store's are, so a value of another type reads as missing, as it does from the registry.
class MemoryRegistryReader final : public RegistryReader {
public:
    void set(RegistryRoot root, const std::string& key, const std::string& value, settings::MemoryValue data) {
        values_[{root, key, value}] = std::move(data);
    }
    std::optional<std::string> readString(RegistryRoot root, const std::string& key, const std::string& value) override;

private:
    std::map<std::tuple<RegistryRoot, std::string, std::string>, settings::MemoryValue> values_;
};

}  // namespace tandemir
