// Numbers and sizes as the window and the tool both write them.
#include "base/RussianNumbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tandemir {
namespace {

// "_" in an expectation stands for the no-break space between groups of digits.
std::string nb(std::string text) {
    // Copying byte by byte leaves the Russian words whole, because a byte of a multi-byte UTF-8
    // letter never equals the ASCII underscore. "1_002 байта" thus changes in one place.
    std::string out;
    for (char c : text) out += c == '_' ? std::string(kDigitGroupSeparator) : std::string(1, c);
    return out;
}

constexpr std::uint64_t kKib = 1024;
constexpr std::uint64_t kMib = kKib * kKib;
constexpr std::uint64_t kGib = kMib * kKib;

TEST(RussianNumbers, DigitsAreGroupedByThrees) {
    struct Case {
        std::uint64_t value;
        const char* shown;
    };
    // 999 and 1000 stand on either side of the first separator, and 100000 has a full leading
    // group. The largest 64-bit value has 20 digits, so its leading group is two digits long.
    for (const Case& c : {Case{0, "0"}, Case{7, "7"}, Case{999, "999"}, Case{1000, "1_000"}, Case{31204, "31_204"},
                          Case{100000, "100_000"}, Case{82731257856, "82_731_257_856"},
                          Case{std::numeric_limits<std::uint64_t>::max(), "18_446_744_073_709_551_615"}}) {
        EXPECT_EQ(groupedDigits(c.value), nb(c.shown)) << c.value;
    }
}

TEST(RussianNumbers, BytesAgreeWithTheirNumber) {
    struct Case {
        std::uint64_t bytes;
        const char* shown;
    };
    // The last digit picks the noun except in the teens: 22 takes "байта", while 11 takes "байт"
    // like 5. Zero counts as many.
    for (const Case& c : {Case{0, "0 байт"}, Case{1, "1 байт"}, Case{2, "2 байта"}, Case{5, "5 байт"},
                          Case{11, "11 байт"}, Case{21, "21 байт"}, Case{22, "22 байта"}, Case{600, "600 байт"},
                          Case{1002, "1_002 байта"}, Case{3145728, "3_145_728 байт"}}) {
        EXPECT_EQ(byteCount(c.bytes), nb(c.shown)) << c.bytes;
    }
    // "байт" serves both one and many, so the byte cases cannot tell these two forms apart.
    // "ссылка" has three different forms, and 1001 must take the first.
    EXPECT_EQ(counted(1001, {"ссылка", "ссылки", "ссылок"}), nb("1_001 ссылка"));
}

TEST(RussianNumbers, SizesTakeTheUnitTheirRoundedValueFits) {
    struct Case {
        const char* what;
        std::uint64_t bytes;
        const char* size;
        const char* withBytes;
    };
    // The tenth is rounded from the exact quotient: 1588 / 1024 is 1.5508 and gives 1,6, while
    // 1587 / 1024 is 1.5498 and gives 1,5. The unit is chosen after rounding, so kMib - 1, which
    // would read 1024,0 КБ, moves up to 1,0 МБ. The largest value is one byte short of 17179869184
    // ГБ and rounds up to it without wrapping.
    const Case cases[] = {
        {"below a kilobyte: the bytes themselves", 600, "600 байт", "600 байт"},
        {"the last byte count", 1023, "1_023 байта", "1_023 байта"},
        {"one kilobyte", kKib, "1,0 КБ", "1,0 КБ (1_024 байта)"},
        {"past half a tenth rounds up", 1588, "1,6 КБ", "1,6 КБ (1_588 байт)"},
        {"short of half a tenth rounds down", 1587, "1,5 КБ", "1,5 КБ (1_587 байт)"},
        {"rounds up to 1024 КБ: shown as a megabyte", kMib - 1, "1,0 МБ", "1,0 МБ (1_048_575 байт)"},
        {"the window's freed space", 3 * kMib, "3,0 МБ", "3,0 МБ (3_145_728 байт)"},
        {"gigabytes get two decimals", 3 * kGib, "3,00 ГБ", "3,00 ГБ (3_221_225_472 байта)"},
        {"the tool's old 78898.7 МБ", 82731257856, "77,05 ГБ", "77,05 ГБ (82_731_257_856 байт)"},
        {"beyond 1024 ГБ the gigabytes are grouped", 5 * kKib * kGib, "5_120,00 ГБ", "5_120,00 ГБ (5_497_558_138_880 байт)"},
        {"the largest size", std::numeric_limits<std::uint64_t>::max(), "17_179_869_184,00 ГБ",
         "17_179_869_184,00 ГБ (18_446_744_073_709_551_615 байт)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Below a kilobyte both functions return the same text, so no byte count is repeated in
        // brackets.
        EXPECT_EQ(russianSize(c.bytes), nb(c.size));
        EXPECT_EQ(russianSizeWithBytes(c.bytes), nb(c.withBytes));
    }
}

}  // namespace
}  // namespace tandemir
