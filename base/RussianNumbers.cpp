#include "base/RussianNumbers.h"

#include <array>

namespace tandemir {

std::string groupedDigits(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) text += kDigitGroupSeparator;
        text += digits[i];
    }
    return text;
}

std::string counted(std::uint64_t count, const RussianForms& forms) {
    return groupedDigits(count) + " " + std::string(russianPlural(count, forms));
}

std::string byteCount(std::uint64_t bytes) { return counted(bytes, {"байт", "байта", "байт"}); }

std::string russianSize(std::uint64_t bytes) {
    struct Unit {
        const char* name;
        unsigned shift;     // the unit is 1 << shift bytes
        unsigned decimals;  // digits after the comma
    };
    constexpr std::array<Unit, 3> kUnits{{{"КБ", 10, 1}, {"МБ", 20, 1}, {"ГБ", 30, 2}}};
    if (bytes < 1024) return byteCount(bytes);
    for (std::size_t i = 0; i < kUnits.size(); ++i) {
        const Unit& unit = kUnits[i];
        const unsigned scale = unit.decimals == 1 ? 10 : 100;
        // In tenths or hundredths of the unit, rounded half up; the whole units and the rest are
        // scaled apart, so that no size overflows.
        const std::uint64_t whole = std::uint64_t{1} << unit.shift;
        const std::uint64_t scaled =
            (bytes >> unit.shift) * scale + (((bytes & (whole - 1)) * scale + whole / 2) >> unit.shift);
        const bool last = i + 1 == kUnits.size();
        if (!last && scaled >= 1024u * scale) continue;
        std::string fraction = std::to_string(scaled % scale);
        fraction.insert(0, unit.decimals - fraction.size(), '0');
        return groupedDigits(scaled / scale) + "," + fraction + " " + unit.name;
    }
    return {};  // not reached: the last unit takes every size
}

std::string russianSizeWithBytes(std::uint64_t bytes) {
    if (bytes < 1024) return byteCount(bytes);
    return russianSize(bytes) + " (" + byteCount(bytes) + ")";
}

}  // namespace tandemir
