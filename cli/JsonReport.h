#pragma once
// The run as one JSON object on stdout, for scripts. Its fields and their order are documented in
// the help and the README; every path is a valid JSON string whatever bytes the name holds.
#include <string>
#include <string_view>

#include "Console.h"
#include "engine/link/ResourceLinker.h"
#include "engine/run/SyncRun.h"

namespace tandemir::cli {

// A JSON string literal of UTF-8 text: quotes, backslashes and control characters escaped, bytes
// that are not UTF-8 (a POSIX name may hold any) replaced by U+FFFD.
std::string jsonString(std::string_view text);

// `{"dryRun":B,` and, for a dry run, the opening of the "actions" array.
std::string jsonStart(bool dryRun);

// Streams the dry run's actions into the "actions" array as they happen.
class JsonActionList final : public LinkObserver {
public:
    explicit JsonActionList(Console& console) : console_(console) {}
    void onAction(RunAction action, const Path& path, std::uint64_t size) override;
    // Told just before the action it belongs to, which then carries it as "from".
    void onSourceOf(const Path& target, const Path& source, bool) override { from_ = {target, source}; }
    // Closes the array.
    std::string end() const { return first_ ? "]," : "\n],"; }

private:
    Console& console_;
    bool first_ = true;
    std::pair<Path, Path> from_;  // (target, source) of the next action
};

// `[{"op":...},...]`: the failures a work kept, each once per cause (a folder that could not be made
// stands for the files that therefore could not go into it).
std::string jsonFailures(const RunCounts& counts);

// The rest of the object: outcome, message, and for a completed run the summary and failures.
std::string jsonEnd(SyncOutcome outcome, const std::string& message, const RunCounts& counts);

}  // namespace tandemir::cli
