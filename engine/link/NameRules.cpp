/*
 * Sorts names by their text alone, without asking the disk. hasTempForm settles the fixed-length
 * forms, told apart by their last character, and hasStandsFor separates the two "~tandemir+"
 * forms, so copyTargetOf and copyStandsFor cut a name exactly where makeCopyName joined it. A
 * change to what makeCopyName writes has to be matched in these readers, or leftovers are no
 * longer recognised.
 */
#include "engine/link/NameRules.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace tandemir {

namespace {

// Lowercase only, as "%016llx" writes them.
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
    return hasTempForm(name, '~') || hasTempForm(name, '=') || hasTempForm(name, '+') || hasTempForm(name, '!');
}

constexpr std::string_view kCopyPrefix = "~tandemir+";
// Names of up to 255 characters fit every volume the games lie on; bytes count at least as many.
constexpr std::size_t kLongestPrefixedCopy = 255;

bool isCopyName(std::string_view name) {
    return hasTempForm(name, '+') || (name.starts_with(kCopyPrefix) && name.size() > kCopyPrefix.size());
}

namespace {

// The 16 hex digits and "+" after the prefix, in the current form.
constexpr std::size_t kStandsForLength = 16 + 1;

// At least one character must follow the second "+": the prefix takes 10 and the digits with "+"
// 17, so a name of 27 or fewer is read as the earlier form.
bool hasStandsFor(std::string_view copyName) {
    if (!copyName.starts_with(kCopyPrefix) || copyName.size() <= kCopyPrefix.size() + kStandsForLength) return false;
    const std::string_view digits = copyName.substr(kCopyPrefix.size(), 16);
    return copyName[kCopyPrefix.size() + 16] == '+' && std::all_of(digits.begin(), digits.end(), isHexDigit);
}

}  // namespace

std::optional<std::string> copyTargetOf(std::string_view copyName) {
    if (!copyName.starts_with(kCopyPrefix) || copyName.size() == kCopyPrefix.size()) return std::nullopt;
    // "~tandemir+00000000000000ff+a.wav" skips 27 characters, "~tandemir+a.wav" skips 10; both
    // give "a.wav".
    const std::size_t skip = kCopyPrefix.size() + (hasStandsFor(copyName) ? kStandsForLength : 0);
    return std::string(copyName.substr(skip));
}

std::optional<std::uint64_t> copyStandsFor(std::string_view copyName) {
    if (!hasStandsFor(copyName)) return std::nullopt;
    std::uint64_t index = 0;
    // Sixteen digits fill the 64 bits exactly, so nothing overflows; a final "ff" adds 15 * 16 +
    // 15 = 255.
    for (char c : copyName.substr(kCopyPrefix.size(), 16)) index = index * 16 + static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    return index;
}

std::string makeCopyName(std::string_view targetName, std::string_view targetKey, std::uint64_t standsFor) {
    // Targets of up to 228 bytes fit: 10 + 17 + 228 = 255.
    if (kCopyPrefix.size() + kStandsForLength + targetName.size() <= kLongestPrefixedCopy) {
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(standsFor));
        return std::string(kCopyPrefix) + digits + "+" + std::string(targetName);
    }
    // FNV-1a: the same name gives the same digits in every process and on every side.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Unsigned, since a signed char above 0x7f would be sign-extended and change the hash.
    for (unsigned char c : targetKey) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    // Carries neither target nor index, so copyTargetOf and copyStandsFor return nullopt for it.
    return std::string(kTempPrefix) + digits + "+";
}

bool isKeeperName(std::string_view name) { return hasTempForm(name, '='); }

bool isReservedName(std::string_view name) {
    // Asked of every name a walk lists; every reserved form starts with "~tandemir".
    if (!name.starts_with(kTempPrefix.substr(0, kTempPrefix.size() - 1))) return false;
    return isTempName(name) || isCopyName(name) || name.starts_with(kLegacyTempPrefix);
}

std::string makeKeeperName() { return freshTempName('='); }

}  // namespace tandemir
