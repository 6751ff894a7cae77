#pragma once
// The tool's work on game folders besides a run: one game given its own copies back (--detach), and
// what the links save (--report).
#include <string>

#include "Arguments.h"
#include "Cli.h"
#include "engine/game/Detach.h"
#include "engine/game/SpaceReport.h"

namespace tandemir::cli {

int runDetach(const Arguments& parsed, CliEnvironment& env);
int runReport(const Arguments& parsed, CliEnvironment& env);

// The texts, for the tests as well.
std::string detachSummaryText(const DetachResult& result, bool dryRun);
std::string detachJsonEnd(const DetachResult& result);
std::string spaceReportText(const SpaceReport& report);
std::string spaceReportJson(const SpaceReport& report);

}  // namespace tandemir::cli
