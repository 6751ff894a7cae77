#pragma once
// The run as text for a person: one line per dry-run action, the summary, the failures.
#include <cstdint>
#include <string>

#include "Console.h"
#include "engine/fs/FsCounters.h"
#include "engine/link/ResourceLinker.h"
#include "engine/run/RunReport.h"

namespace tandemir::cli {

// "  label:    value", the value in the summaries' one column.
std::string summaryLine(std::string_view label, const std::string& value);

// One aligned line per counter, the quiet ones only when they happened, then the bytes freed and
// the failures.
std::string summaryText(const RunCounts& counts);

// Each pair a run kept for its other bytes (the first 100), a line each as a list names it: the
// player's own sounds and maps, by name.
std::string keptPairsText(const RunCounts& counts);

// The first `shown` failures, one per line, then how many more there were.
std::string failuresText(const RunCounts& counts, std::size_t shown, WorkKind work = WorkKind::Sync);

// One line a script can split on spaces and "=": "tandemir-ops: list-calls=N ...".
std::string operationCountsLine(const FsCounters& counters);

// Lists each name of a dry run once the run knows its line: "ссылка: /games/cs2/cstrike/maps/a.bsp
// (1 024 байта) ← файл из папки №1". Most go out as they happen; game 1's names once pass 1 has ended.
class TextNameList final : public NameChanges {
public:
    explicit TextNameList(Console& console) : console_(console) {}
    void onChange(const NameChange& change) override { console_.out(changeLine(change) + "\n"); }

private:
    Console& console_;
};

}  // namespace tandemir::cli
