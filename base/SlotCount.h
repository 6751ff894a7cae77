#pragma once
// The main window has nine folder slots; the run, the settings store and the command-line tool
// all size their per-slot data by this one number.

namespace tandemir {

inline constexpr int kSlotCount = 9;

}  // namespace tandemir
