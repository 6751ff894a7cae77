#include "support/MemoryRegistry.h"

#include <algorithm>
#include <utility>

namespace tandemir::settings {

MemoryValue MemoryValue::integer(std::uint32_t value) {
    return raw(ValueType::Integer, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
}

MemoryValue MemoryValue::string(const std::string& text) {
    return raw(ValueType::String, std::vector<std::uint8_t>(text.begin(), text.end()));
}

MemoryValue MemoryValue::expandString(const std::string& text) {
    return raw(ValueType::ExpandString, std::vector<std::uint8_t>(text.begin(), text.end()));
}

MemoryValue MemoryValue::raw(ValueType type, std::vector<std::uint8_t> data) {
    MemoryValue value;
    value.type = type;
    value.data = std::move(data);
    return value;
}

namespace {

// Only a plain string reads; the text ends at its first zero character.
std::optional<std::string> stringOf(const MemoryValue* value) {
    if (!value || value->readFails || value->type != ValueType::String) return std::nullopt;
    const auto end = std::find(value->data.begin(), value->data.end(), std::uint8_t{0});
    return std::string(value->data.begin(), end);
}

}  // namespace

class MemoryKey final : public RegistryKey {
public:
    explicit MemoryKey(MemoryRegistry& registry) : registry_(registry) { ++registry_.openKeys_; }
    ~MemoryKey() override { --registry_.openKeys_; }
    MemoryKey(const MemoryKey&) = delete;
    MemoryKey& operator=(const MemoryKey&) = delete;

    ValueType typeOf(const std::string& name) override {
        const auto* value = find(name);
        return value ? value->type : ValueType::Unknown;
    }

    std::optional<std::uint32_t> readInteger(const std::string& name) override {
        const auto* value = find(name);
        if (!value || value->readFails || value->type != ValueType::Integer || value->data.size() != 4)
            return std::nullopt;
        std::uint32_t result = 0;
        for (int i = 3; i >= 0; --i) result = (result << 8) | value->data[static_cast<size_t>(i)];
        return result;
    }

    std::optional<std::string> readString(const std::string& name) override { return stringOf(find(name)); }

    bool writeInteger(const std::string& name, std::uint32_t value) override {
        return write(name, std::to_string(value), MemoryValue::integer(value));
    }

    bool writeString(const std::string& name, const std::string& value) override {
        return write(name, value, MemoryValue::string(value));
    }

    bool deleteValue(const std::string& name) override {
        registry_.changes.push_back("delete " + name);
        return registry_.values.erase(name) == 1;
    }

private:
    const MemoryValue* find(const std::string& name) const {
        const auto it = registry_.values.find(name);
        return it == registry_.values.end() ? nullptr : &it->second;
    }

    bool write(const std::string& name, const std::string& shown, MemoryValue value) {
        registry_.changes.push_back("write " + name + "=" + shown);
        if (registry_.failingWrites.count(name)) return false;
        registry_.values[name] = std::move(value);
        return true;
    }

    MemoryRegistry& registry_;
};

namespace {

class MemoryAccess final : public RegistryAccess {
public:
    explicit MemoryAccess(MemoryRegistry& registry) : registry_(registry) {}
    std::unique_ptr<RegistryKey> openOrCreateKey() override {
        if (registry_.refuseOpen) return nullptr;
        return std::make_unique<MemoryKey>(registry_);
    }

private:
    MemoryRegistry& registry_;
};

}  // namespace

std::unique_ptr<RegistryAccess> MemoryRegistry::access() { return std::make_unique<MemoryAccess>(*this); }

}  // namespace tandemir::settings

namespace tandemir {

std::optional<std::string> MemoryRegistryReader::readString(RegistryRoot root, const std::string& key,
                                                            const std::string& value) {
    const auto it = values_.find({root, key, value});
    return settings::stringOf(it == values_.end() ? nullptr : &it->second);
}

}  // namespace tandemir
