#pragma once
// UTF-8 text as the program keeps it on every platform: folder texts, names and messages.
#include <cstddef>
#include <string_view>

namespace tandemir {

// The first `count` characters of a text (a shorter text whole); a character is a lead byte and
// its continuation bytes.
std::string_view leadingCharacters(std::string_view text, int count);

// Length of the well-formed UTF-8 sequence that starts at `at`, or 0 when the bytes there are not
// one (a stray continuation byte, an overlong form, a surrogate, a truncated sequence).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

}  // namespace tandemir
