/*
 * Builds the program's temporary names from a 64-bit number, written as 16 lower-case hex digits
 * between the prefix and one closing character. freshTempName draws the number from a counter the
 * whole process shares. takingName writes a file's index instead, and takenIndexOf reads that
 * index back from a name of just that form.
 */
#include "engine/fs/TemporaryNames.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <random>

namespace tandemir {

std::string freshTempName(char last) {
    // A random start per process keeps two runs at once from ever choosing one name.
    static std::atomic<std::uint64_t> next{[] {
        std::random_device random;
        return (static_cast<std::uint64_t>(random()) << 32) ^ random();
    }()};
    // Relaxed order is enough: fetch_add alone gives two threads different numbers, and no other
    // data depends on the counter.
    const std::uint64_t number = next.fetch_add(1, std::memory_order_relaxed);
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(number));
    return std::string(kTempPrefix) + digits + last;
}

std::string takingName(std::uint64_t heldIndex) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(heldIndex));
    return std::string(kTempPrefix) + digits + "!";
}

std::optional<std::uint64_t> takenIndexOf(std::string_view name) {
    if (name.size() != kTempNameLength || !name.starts_with(kTempPrefix) || name.back() != '!') return std::nullopt;
    std::uint64_t index = 0;
    // Digits ending in "1a" after zeros give 1 * 16 + 10 = 26; "1A" is refused, as takingName
    // writes lower case.
    for (char c : name.substr(kTempPrefix.size(), 16)) {
        if (c >= '0' && c <= '9') {
            index = index * 16 + static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            index = index * 16 + static_cast<std::uint64_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
    }
    return index;
}

}  // namespace tandemir
