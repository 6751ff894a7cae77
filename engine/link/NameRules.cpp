#include "engine/link/NameRules.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>

namespace tandemir {

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

constexpr std::string_view kLegacyTempPrefix = "~tandemir-tmp~";

bool hasTempForm(std::string_view name, char last) {
    if (name.size() != kTempNameLength || !name.starts_with(kTempPrefix) || name.back() != last) return false;
    for (char c : name.substr(kTempPrefix.size(), 16)) {
        if (!isHexDigit(c)) return false;
    }
    return true;
}

}  // namespace

bool isTempName(std::string_view name) {
    return hasTempForm(name, '~') || hasTempForm(name, '=') || hasTempForm(name, '+');
}

constexpr std::string_view kCopyPrefix = "~tandemir+";
// Names of up to 255 characters fit every volume the games lie on; bytes count at least as many.
constexpr std::size_t kLongestPrefixedCopy = 255;

bool isCopyName(std::string_view name) {
    return hasTempForm(name, '+') || (name.starts_with(kCopyPrefix) && name.size() > kCopyPrefix.size());
}

std::optional<std::string> copyTargetOf(std::string_view copyName) {
    if (!copyName.starts_with(kCopyPrefix) || copyName.size() == kCopyPrefix.size()) return std::nullopt;
    return std::string(copyName.substr(kCopyPrefix.size()));
}

std::string makeCopyName(std::string_view targetName, std::string_view targetKey) {
    if (kCopyPrefix.size() + targetName.size() <= kLongestPrefixedCopy) return std::string(kCopyPrefix) + std::string(targetName);
    // FNV-1a: the same name gives the same digits in every process and on every side.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : targetKey) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(kTempPrefix) + digits + "+";
}

bool isKeeperName(std::string_view name) { return hasTempForm(name, '='); }

bool isReservedName(std::string_view name) {
    // Asked of every name a walk lists; every reserved form starts with "~tandemir".
    if (!name.starts_with(kTempPrefix.substr(0, kTempPrefix.size() - 1))) return false;
    return isTempName(name) || isCopyName(name) || name.starts_with(kLegacyTempPrefix);
}

namespace {
std::string freshTempName(char last) {
    // A random start per process keeps two runs at once from ever choosing one name.
    static std::atomic<std::uint64_t> next{[] {
        std::random_device random;
        return (static_cast<std::uint64_t>(random()) << 32) ^ random();
    }()};
    const std::uint64_t number = next.fetch_add(1, std::memory_order_relaxed);
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(number));
    return std::string(kTempPrefix) + digits + last;
}
}  // namespace

std::string makeTempName() { return freshTempName('~'); }

std::string makeKeeperName() { return freshTempName('='); }

}  // namespace tandemir
