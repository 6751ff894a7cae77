/*
 * Turns the counters, kept pairs and failures of a work into lines of text for a person, and the
 * file system counters into one line for a script. The functions return strings and print nothing,
 * so the caller picks the stream. Summary lines go through summaryLine, which keeps their values
 * in one column.
 */
#include "TextReport.h"

#include "ActionLabels.h"
#include "Progress.h"
#include "base/RussianNumbers.h"
#include "engine/fs/PathText.h"
#include "engine/run/SyncRun.h"

namespace tandemir::cli {
namespace {

// Two spaces, the label, its colon and at least one space: every value of every summary starts in
// one column, the longest label's.
constexpr std::size_t kValueColumn = longestSummaryLabel() + 2;

}  // namespace

std::string summaryLine(std::string_view label, const std::string& value) {
    const std::size_t used = characterCount(label) + 1;
    // With a longest label of 20 characters the column is 22: a label of 5 uses 6 with its colon
    // and gets 16 spaces, the longest gets 1. A label beyond the column still gets one space.
    const std::size_t pad = used < kValueColumn ? kValueColumn - used : 1;
    return "  " + std::string(label) + ":" + std::string(pad, ' ') + value + "\n";
}

std::string summaryText(const RunCounts& counts) {
    std::string text;
    for (const auto& info : kRunActions) {
        // Some counters are shown even at zero, as their table entry says; the others appear only
        // when something was counted.
        if (info.shownWhenNone || counts[info.action] != 0) {
            text += summaryLine(labelsOf(info.action).countLabel, groupedDigits(counts[info.action]));
        }
    }
    if (counts.linksFromDownloads != 0) {
        text += summaryLine(label::kFromDownloads, groupedDigits(counts.linksFromDownloads));
    }
    text += summaryLine(label::kReclaimed, russianSizeWithBytes(counts.bytesReclaimed));
    text += summaryLine(label::kFailures, groupedDigits(counts.failureCount));
    return text;
}

std::string keptPairsText(const RunCounts& counts) {
    std::string text;
    for (const KeptPair& pair : counts.keptPairs) {
        text += changeLine({RunAction::KeepOtherContent, pair.path, pair.size, pair.otherSlot, {}}) + "\n";
    }
    return text;
}

std::string failuresText(const RunCounts& counts, std::size_t shown, WorkKind work) {
    return failureList(counts, shown, {.lineEnd = "\n", .failurePrefix = "ошибка: ", .work = work});
}

std::string operationCountsLine(const FsCounters& counters) {
    std::string line = "tandemir-ops:";
    counters.forEach([&line](const char* name, const FsCounters::Counter& counter) {
        // Each counter is loaded on its own, so the line is not a snapshot of one moment if other
        // threads are still counting.
        line += std::string(" ") + name + "=" + std::to_string(counter.load(std::memory_order_relaxed));
    });
    return line + "\n";
}

}  // namespace tandemir::cli
