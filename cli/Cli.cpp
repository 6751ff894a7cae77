#include "Cli.h"

#include <memory>

#include "Arguments.h"
#include "GameWork.h"
#include "JsonReport.h"
#include "Progress.h"
#include "TextReport.h"
#include "engine/fs/FsCounters.h"
#include "engine/run/SyncRun.h"

#ifndef TANDEMIR_VERSION
#define TANDEMIR_VERSION "dev"
#endif

namespace tandemir::cli {
namespace {

constexpr std::size_t kFailuresShown = 10;

// The report goes to the --output file instead of stdout; stderr and the bar stay on the console.
class ReportToFile final : public Console {
public:
    ReportToFile(Console& console, OutputFile& file) : console_(console), file_(file) {}
    void out(std::string_view text) override { file_.write(text); }
    void err(std::string_view text) override { console_.err(text); }
    bool errIsTerminal() const override { return console_.errIsTerminal(); }
    bool errTakesEscapes() const override { return console_.errTakesEscapes(); }

private:
    Console& console_;
    OutputFile& file_;
};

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

    // Opened before the run, so that a file that cannot be written stops it before anything changes.
    std::unique_ptr<OutputFile> outputFile;
    std::unique_ptr<Console> reportToFile;
    if (parsed.output) {
        int why = 0;
        outputFile = env.openOutput(*parsed.output, why);
        if (!outputFile) {
            env.console.err("tandemir-cli: не удаётся записать отчёт в файл " + *parsed.output + ": " +
                            systemErrorText(why) + "\n" + kUsage);
            return kExitUsage;
        }
        reportToFile = std::make_unique<ReportToFile>(env.console, *outputFile);
    }
    Console& console = reportToFile ? *reportToFile : env.console;
    if (parsed.detach || parsed.report) {
        CliEnvironment routed{.fs = env.fs,
                              .console = console,
                              .absolute = env.absolute,
                              .backslashIsNameCharacter = env.backslashIsNameCharacter,
                              .runningPrograms = env.runningPrograms,
                              .folderRights = env.folderRights,
                              .openOutput = env.openOutput};
        return parsed.detach ? runDetach(parsed, routed) : runReport(parsed, routed);
    }

    SlotSnapshot slots;
    for (std::size_t i = 0; i < parsed.folders.size(); ++i) {
        slots[i] = {true, env.absolute(parsed.folders[i])};
    }

    ConsoleProgress progress(console, parsed.json, parsed.dryRun);
    TextActionList textActions(console);
    JsonActionList jsonActions(console);
    std::vector<LinkObserver*> observers{&progress};
    if (parsed.dryRun) observers.push_back(parsed.json ? static_cast<LinkObserver*>(&jsonActions) : &textActions);
    FanOutObserver observer(observers);

    if (parsed.json) console.out(jsonStart(parsed.dryRun));
    const SyncOptions options{.deleteZtmp = parsed.deleteZtmp,
                              .verifyContent = parsed.verifyContent,
                              .runningPrograms = env.runningPrograms,
                              .folderRights = env.folderRights,
                              .dryRun = parsed.dryRun};
    const SyncResult result = SyncWorker(slots, options, env.fs, progress, progress, observer);
    const SyncOutcome outcome = result.outcome;
    if (parsed.statsOps) console.err(operationCountsLine(fsCounters()));
    if (parsed.json) {
        if (parsed.dryRun) console.out(jsonActions.end());
        console.out(jsonEnd(outcome, result.message, result.counts));
    } else if (outcome == SyncOutcome::Completed) {
        if (parsed.dryRun) console.out("Пробный запуск: ничего не изменено. Запуск сделал бы:\n");
        console.out(summaryText(result.counts));
        const std::string failures = failuresText(result.counts, kFailuresShown);
        console.err(failures);
        // The file is the whole report: the failures as well as what went to stdout.
        if (outputFile) outputFile->write(failures);
    } else if (outputFile && outcome == SyncOutcome::Refused) {
        outputFile->write(result.message + "\n");
    }
    if (outputFile && outputFile->nativeError() != 0) {
        env.console.err("tandemir-cli: отчёт в файл " + *parsed.output + " записан не полностью: " +
                        systemErrorText(outputFile->nativeError()) + "\n");
    }
    if (outcome == SyncOutcome::Refused) return kExitRefused;
    return result.counts.failureCount == 0 ? kExitCompleted : kExitFailures;
}

}  // namespace tandemir::cli
