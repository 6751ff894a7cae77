#include "TextReport.h"

#include <cstdio>

#include "ActionLabels.h"
#include "Progress.h"
#include "engine/fs/PathText.h"
#include "engine/run/SyncRun.h"

namespace tandemir::cli {
namespace {

// Labels are padded to one column, counted in characters, not bytes. It fits the lines every
// summary has; the rarer, longer ones keep a single space.
constexpr std::size_t kValueColumn = 29;

std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

constexpr std::string_view kReclaimedLabel = "освобождено";
constexpr std::string_view kFailuresLabel = "ошибок";

}  // namespace

std::string summaryLine(std::string_view label, const std::string& value) {
    const std::size_t used = characters(label) + 1;
    const std::size_t pad = used < kValueColumn ? kValueColumn - used : 1;
    return "  " + std::string(label) + ":" + std::string(pad, ' ') + value + "\n";
}

std::string actionLine(RunAction action, const Path& path, std::uint64_t size) {
    return std::string(labelsOf(action).listLabel) + ": " + shownPath(path) +
           (infoOf(action).namesFolder ? "" : " (" + std::to_string(size) + " байт)");
}

std::string formatBytes(std::uint64_t bytes) {
    char text[64];
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::snprintf(text, sizeof text, "%.1f МБ (%llu байт)", mib, static_cast<unsigned long long>(bytes));
    return text;
}

std::string summaryText(const RunCounts& counts) {
    std::string text;
    for (const auto& info : kRunActions) {
        if (info.shownWhenNone || counts[info.action] != 0) {
            text += summaryLine(labelsOf(info.action).countLabel, std::to_string(counts[info.action]));
        }
    }
    text += summaryLine(kReclaimedLabel, formatBytes(counts.bytesReclaimed));
    text += summaryLine(kFailuresLabel, std::to_string(counts.failureCount));
    return text;
}

std::string failuresText(const RunCounts& counts, std::size_t shown) {
    return failureList(counts, shown, {.lineEnd = "\n", .failurePrefix = "ошибка: "});
}

std::string operationCountsLine(const FsCounters& counters) {
    std::string line = "tandemir-ops:";
    counters.forEach([&line](const char* name, const FsCounters::Counter& counter) {
        line += std::string(" ") + name + "=" + std::to_string(counter.load(std::memory_order_relaxed));
    });
    return line + "\n";
}

}  // namespace tandemir::cli
