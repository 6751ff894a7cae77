#pragma once
// The tool's work on game folders besides a run: one game given its own copies back (--detach), and
// what the links save (--report).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Arguments.h"
#include "Cli.h"
#include "engine/game/Detach.h"
#include "engine/game/SpaceReport.h"

namespace tandemir::cli {

int runDetach(const Arguments& parsed, CliEnvironment& env);
int runReport(const Arguments& parsed, CliEnvironment& env);

// The summary of --detach's JSON as (key, value), in the order it is written; the help lists the keys
// from here as well.
std::vector<std::pair<std::string_view, std::uint64_t>> detachSummaryFields(const DetachResult& result);

// The texts, for the tests as well.
std::string detachSummaryText(const DetachResult& result, bool dryRun);
std::string detachJsonEnd(const DetachResult& result);
std::string spaceReportText(const SpaceReport& report);
std::string spaceReportJson(const SpaceReport& report);

}  // namespace tandemir::cli
