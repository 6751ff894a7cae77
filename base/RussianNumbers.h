#pragma once
// Numbers and sizes as a Russian reader expects them, written the same way by the window and the
// tool: digits grouped by threes, a decimal comma, units of 1024 bytes, and «байт» agreeing with its
// number. Only texts for people: the JSON report keeps plain digits.
#include <cstdint>
#include <string>

#include "base/RussianPlural.h"

namespace tandemir {

// Between groups of digits: a no-break space (U+00A0), so a number never breaks across two lines
// of a message box. Not the narrow one (U+202F): a Windows console's raster font and its OEM code
// page have no such character and would show "?".
inline constexpr char kDigitGroupSeparator[] = "\u00A0";

// "7", "1 024", "82 731 257 856".
std::string groupedDigits(std::uint64_t value);

// The number, grouped, and the word agreeing with it: "1 ссылка", "22 ссылки", "1 005 ссылок".
std::string counted(std::uint64_t count, const RussianForms& forms);

// "1 байт", "22 байта", "3 145 728 байт".
std::string byteCount(std::uint64_t bytes);

// What a person reads: below 1 КБ the bytes themselves ("600 байт"), then КБ and МБ with one
// decimal and ГБ with two ("1,5 КБ", "3,0 МБ", "3,00 ГБ"), rounded to the nearest, and never
// "1024,0 КБ": a value that rounds up to 1024 of a unit is shown in the next one.
std::string russianSize(std::uint64_t bytes);

// The size and, where it is rounded, the exact count: "3,0 МБ (3 145 728 байт)"; "600 байт".
std::string russianSizeWithBytes(std::uint64_t bytes);

}  // namespace tandemir
