#include "Cli.h"

#include <memory>

#include "Arguments.h"
#include "GameWork.h"
#include "JsonReport.h"
#include "Progress.h"
#include "TextReport.h"
#include "engine/FsCounters.h"
#include "engine/PreviewFileSystem.h"
#include "engine/SyncRun.h"

#ifndef TANDEMIR_VERSION
#define TANDEMIR_VERSION "dev"
#endif

namespace tandemir::cli {
namespace {

constexpr std::size_t kFailuresShown = 10;

}  // namespace

int runCli(const std::vector<std::string>& arguments, CliEnvironment& env) {
    const Arguments parsed = parseArguments(arguments);
    if (parsed.error) {
        env.console.err("tandemir-cli: " + *parsed.error + "\n" + kUsage);
        return kExitUsage;
    }
    if (parsed.help) {
        env.console.out(std::string(kUsage) + helpText());
        return kExitCompleted;
    }
    if (parsed.version) {
        env.console.out(std::string("tandemir-cli ") + TANDEMIR_VERSION + "\n");
        return kExitCompleted;
    }

    if (env.backslashIsNameCharacter) {
        for (const auto& folder : parsed.folders) {
            if (folder.find('\\') == std::string::npos) continue;
            env.console.err("tandemir-cli: " + backslashFolderError(folder) + "\n" + kUsage);
            return kExitUsage;
        }
    }

    if (parsed.detach) return runDetach(parsed, env);
    if (parsed.report) return runReport(parsed, env);

    SlotSnapshot slots;
    for (std::size_t i = 0; i < parsed.folders.size(); ++i) {
        slots[i] = {true, env.absolute(parsed.folders[i])};
    }
    // A dry run is the same run against a file system that records instead of acting.
    std::unique_ptr<PreviewFileSystem> preview;
    if (parsed.dryRun) preview = std::make_unique<PreviewFileSystem>(env.fs);
    FileSystem& fs = preview ? static_cast<FileSystem&>(*preview) : env.fs;

    ConsoleProgress progress(env.console, parsed.json, parsed.dryRun);
    TextActionList textActions(env.console);
    JsonActionList jsonActions(env.console);
    std::vector<LinkObserver*> observers{&progress};
    if (parsed.dryRun) observers.push_back(parsed.json ? static_cast<LinkObserver*>(&jsonActions) : &textActions);
    FanOutObserver observer(observers);

    if (parsed.json) env.console.out(jsonStart(parsed.dryRun));
    const SyncOptions options{.deleteZtmp = parsed.deleteZtmp, .verifyContent = parsed.verifyContent};
    const SyncResult result = SyncWorker(slots, options, fs, progress, progress, observer);
    const SyncOutcome outcome = result.outcome;
    if (parsed.statsOps) env.console.err(operationCountsLine(fsCounters()));
    if (parsed.json) {
        if (parsed.dryRun) env.console.out(jsonActions.end());
        env.console.out(jsonEnd(outcome, result.message, result.counts));
    } else if (outcome == SyncOutcome::Completed) {
        if (parsed.dryRun) env.console.out("Пробный запуск: ничего не изменено. Запуск сделал бы:\n");
        env.console.out(summaryText(result.counts));
        env.console.err(failuresText(result.counts, kFailuresShown));
    }
    if (outcome == SyncOutcome::Refused) return kExitRefused;
    return result.counts.failureCount == 0 ? kExitCompleted : kExitFailures;
}

}  // namespace tandemir::cli
