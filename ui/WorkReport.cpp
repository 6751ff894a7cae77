/*
 * Turns the counts and events of a finished piece of work into the message and list shown at its
 * end. EveryFailure and PlannedChanges gather events while the work runs; a completion function
 * then joins them with the counts. The counts and the collector must come from the same work, or
 * the list would mix failures of two. Message text breaks lines with "\n", list text with "\r\n".
 */
#include "WorkReport.h"

#include "base/RussianNumbers.h"
#include "base/WinText_win.h"
#include "engine/fs/PathText.h"
#include "engine/run/SyncRun.h"

namespace tandemir::ui {
namespace {

constexpr wchar_t kLineEnd[] = L"\r\n";

// A count and its word as every report writes them (grouped digits, the word agreeing).
std::wstring countedWide(std::uint64_t count, const RussianForms& words) { return widen(counted(count, words)); }

bool anyAction(const RunCounts& counts) {
    for (const auto& info : kRunActions) {
        if (counts[info.action] != 0) return true;
    }
    return false;
}

}  // namespace

void EveryFailure::onFailure(const RunFailure& failure) {
    // The old value is compared, so with a limit of 3 the first three calls see 0, 1 and 2 and
    // store nothing, and the fourth is the first one kept here.
    if (told_++ >= RunCounts::kMaxKeptFailures) beyondKept_.push_back(failure);
}

// The engine's kept failures go first and the later ones follow, so the list keeps the order they
// were told in, without repeats.
std::wstring EveryFailure::lines(const RunCounts& counts) const {
    std::wstring text;
    for (const auto& failure : counts.failures) text += widen(failureLine(failure, work_)) + kLineEnd;
    for (const auto& failure : beyondKept_) text += widen(failureLine(failure, work_)) + kLineEnd;
    return text;
}

void PlannedChanges::onChange(const NameChange& change) { lines_ += widen(changeLine(change)) + kLineEnd; }

Completion runCompletion(const RunCounts& counts, const EveryFailure& failures) {
    const bool failed = counts.failureCount != 0;
    return {.text = widen(completionMessage(counts)),
            .warning = failed,
            .list = texts::kRunFailuresList,
            .listText = failed ? failures.lines(counts) : std::wstring()};
}

Completion previewCompletion(const RunCounts& counts, const PlannedChanges& planned, const EveryFailure& failures) {
    const bool failed = counts.failureCount != 0;
    std::wstring list = planned.lines();
    if (failed) {
        // The planned lines already end in a line break, so one more leaves a blank line before
        // the failures heading.
        if (!list.empty()) list += kLineEnd;
        list += std::wstring(texts::kFailuresHeading) + kLineEnd + failures.lines(counts);
    }
    return {.text = std::wstring(texts::kPreviewFirstLine) + L"\n\n" + widen(whatTheRunDid(counts, Tense::Planned)) +
                    widen(failureSummary(counts, Tense::Planned)),
            .warning = failed,
            .list = texts::kPreviewList,
            .listText = std::move(list)};
}

Completion detachCompletion(const DetachResult& result, const EveryFailure& failures) {
    const RunCounts& counts = result.counts;
    std::wstring lines;
    // Puts the break before each line but the first, so `lines` never ends in one.
    auto add = [&lines](const std::wstring& line) { lines += (lines.empty() ? L"" : L"\n") + line; };
    if (result.filesCopied != 0) {
        add(countedWide(result.filesCopied, texts::kCopiesMadeWords));
        add(texts::bytesCopiedLine(widen(russianSizeWithBytes(result.bytesOnDisk))));
    }
    if (result.keptReadOnly != 0) add(countedWide(result.keptReadOnly, texts::kKeptReadOnlyWords));
    // What the walk met on the way (strays removed, names skipped), in the run's words.
    if (anyAction(counts)) add(widen(whatTheRunDid(counts)));
    // Reached with nothing copied, kept read-only or otherwise done. After failures the run's own
    // words are used, so the message doesn't just say that there was nothing to copy.
    if (lines.empty()) add(counts.failureCount != 0 ? widen(whatTheRunDid(counts)) : texts::kNothingCopied);
    const bool failed = counts.failureCount != 0;
    return {.text = widen(kDoneMessage) + L"\n\n" + lines +
                    widen(failureSummary(counts, Tense::Done, kFailuresInMessage, WorkKind::Detach)),
            .warning = failed,
            .list = texts::kDetachFailuresList,
            .listText = failed ? failures.lines(counts) : std::wstring()};
}

}  // namespace tandemir::ui
