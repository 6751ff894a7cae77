#pragma once
// What the window says at the end of each piece of work, from what the engine returned and told: the
// engine's own words and counts (its completion message, its failure lines, its sizes), put together
// with the window's words (Texts.h). Nothing here counts anything the engine has not counted.
#include <cstdint>
#include <string>
#include <vector>

#include "Texts.h"
#include "engine/game/Detach.h"
#include "engine/link/LinkObserver.h"
#include "engine/run/RunReport.h"

namespace tandemir::ui {

// A message at the end of a piece of work, and the whole list behind it.
struct Completion {
    std::wstring text;
    bool warning = false;     // captioned "Внимание" with the warning icon; else "Инфо"
    texts::ListKind list{};   // the list window's caption and file name
    std::wstring listText;    // lines ending in "\r\n"; empty: the message offers no list
};

// Every failure a piece of work told, in the words of the completion message. The engine keeps the
// first RunCounts::kMaxKeptFailures of them, with the folder and what stands in the way filled in
// once it has looked; this keeps the ones after those.
class EveryFailure final : public LinkObserver {
public:
    explicit EveryFailure(WorkKind work = WorkKind::Sync) : work_(work) {}
    void onFailure(const RunFailure& failure) override;
    // `counts`: the work's own counts, whose kept failures come first.
    std::wstring lines(const RunCounts& counts) const;

private:
    WorkKind work_;
    std::uint64_t told_ = 0;
    std::vector<RunFailure> beyondKept_;
};

// Each name the check without changes would change, one line each, as tandemir-cli --dry-run lists
// them (the engine's changeLine).
class PlannedChanges final : public NameChanges {
public:
    void onChange(const NameChange& change) override;
    const std::wstring& lines() const { return lines_; }

private:
    std::wstring lines_;
};

Completion runCompletion(const RunCounts& counts, const EveryFailure& failures);
// The preview's first line over the completion message's lines; its list: every planned change, then
// every failure.
Completion previewCompletion(const RunCounts& counts, const PlannedChanges& planned, const EveryFailure& failures);
Completion detachCompletion(const DetachResult& result, const EveryFailure& failures);


}  // namespace tandemir::ui
