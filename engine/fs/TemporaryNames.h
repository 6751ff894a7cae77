#pragma once
// The program's own temporary names: short and of one length, "~tandemir-" and 16 hex digits and one
// closing character, whatever the name they stand beside is called, so a name of any length the
// volume allows has room for one beside it. Every act that must look at what a name holds before it
// gives the name up first takes the name to one of these (see HeldFile).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tandemir {

constexpr std::string_view kTempPrefix = "~tandemir-";
constexpr std::size_t kTempNameLength = kTempPrefix.size() + 16 + 1;

// A fresh name of that form ending in `last`: unique within this process, and across processes by a
// random part.
std::string freshTempName(char last);
// The plain form, ending in "~".
inline std::string makeTempName() { return freshTempName('~'); }

// The name a file's name is taken to before it is removed, ending in "!": its digits are the index
// of the file the removal holds and has proved it may remove. Should the work be cut short after the
// taking, a file found under it that is that very file may go; any other was saved under the name
// in between, and stays.
std::string takingName(std::uint64_t heldIndex);
// The index a taking name tells, where `name` is one.
std::optional<std::uint64_t> takenIndexOf(std::string_view name);

}  // namespace tandemir
