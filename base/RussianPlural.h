#pragma once
// Russian agrees a counted word with the number's last digits: 1 ссылка, 2 ссылки, 5 ссылок,
// 11 ссылок, 21 ссылка. Every text that counts something picks its word here.
#include <cstdint>
#include <string_view>

namespace tandemir {

// The three forms of a word as Russian counts: for 1 (and 21, 101…), for 2–4 (22–24…), for 0, 5–20
// and the rest.
struct RussianForms {
    std::string_view one;
    std::string_view few;
    std::string_view many;
};

constexpr std::string_view russianPlural(std::uint64_t count, const RussianForms& forms) {
    const std::uint64_t lastTwo = count % 100;
    const std::uint64_t last = count % 10;
    if (lastTwo >= 11 && lastTwo <= 14) return forms.many;
    if (last == 1) return forms.one;
    if (last >= 2 && last <= 4) return forms.few;
    return forms.many;
}

}  // namespace tandemir
