#pragma once
// The run as text for a person: one line per dry-run action, the summary, the failures.
#include <cstdint>
#include <string>

#include "Console.h"
#include "engine/fs/FsCounters.h"
#include "engine/fs/PathText.h"
#include "engine/link/ResourceLinker.h"

namespace tandemir::cli {

// "ссылка: /games/cs2/cstrike/maps/a.bsp (1 024 байта)"
std::string actionLine(RunAction action, const Path& path, std::uint64_t size);

// "  label:    value", the value in the summaries' one column.
std::string summaryLine(std::string_view label, const std::string& value);

// One aligned line per counter, the quiet ones only when they happened, then the bytes freed and
// the failures.
std::string summaryText(const RunCounts& counts);

// The first `shown` failures, one per line, then how many more there were.
std::string failuresText(const RunCounts& counts, std::size_t shown);

// One line a script can split on spaces and "=": "tandemir-ops: list-calls=N ...".
std::string operationCountsLine(const FsCounters& counters);

// Lists each action of a dry run as it happens, so a large preview holds nothing in memory.
class TextActionList final : public LinkObserver {
public:
    explicit TextActionList(Console& console) : console_(console) {}
    void onAction(RunAction action, const Path& path, std::uint64_t size) override {
        std::string from;
        if (!from_.first.empty() && from_.first == path) from = " из " + shownPath(from_.second);
        from_ = {};
        console_.out(actionLine(action, path, size) + from + "\n");
    }
    // Told just before the action it belongs to: "ссылка: PATH (N байт) из FROM".
    void onSourceOf(const Path& target, const Path& source, bool) override { from_ = {target, source}; }

private:
    Console& console_;
    std::pair<Path, Path> from_;  // (target, source) of the next action
};

}  // namespace tandemir::cli
