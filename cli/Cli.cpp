/*
 * Turns the command line into one of four jobs and an exit code. runCli first settles usage
 * errors, help and version, then opens the --output file, and last hands the job a routed copy of
 * the environment, so a job writes to its console without knowing whether stdout or the file gets
 * the report. runSync is the job taken when no other is asked for: it fills the slots, runs the
 * worker and prints its result as JSON or Russian text. The routed console only refers to the
 * output objects, so runCli keeps them alive until the job has returned.
 */
#include "Cli.h"

#include <memory>

#include "Arguments.h"
#include "FindGames.h"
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

// Limits what failuresText is asked to show; the exit code goes by the full failureCount.
constexpr std::size_t kFailuresShown = 10;

// The report goes to the --output file instead of stdout; stderr and the bar stay on the console.
class ReportToFile final : public Console {
public:
    ReportToFile(Console& console, OutputFile& file) : console_(console), file_(file) {}
    // The result is not looked at here: a failed write stays in nativeError(), which runCli reads
    // after the job.
    void out(std::string_view text) override { file_.write(text); }
    void err(std::string_view text) override { console_.err(text); }
    bool errIsTerminal() const override { return console_.errIsTerminal(); }
    bool errTakesEscapes() const override { return console_.errTakesEscapes(); }
    void errInReport(std::string_view text) override {
        console_.err(text);
        file_.write(text);
    }

private:
    Console& console_;
    OutputFile& file_;
};

int runSync(const Arguments& parsed, CliEnvironment& env) {
    Console& console = env.console;
    SlotSnapshot slots;
    // Folder i fills slot i, so the slots follow the order of the command line.
    for (std::size_t i = 0; i < parsed.folders.size(); ++i) {
        slots[i] = {true, env.absolute(parsed.folders[i])};
    }
    ConsoleProgress progress(console, parsed.json, parsed.dryRun, env.runsAsAdministrator);
    // JSON lists every act; a person's list, each name once.
    TextNameList textNames(console);
    JsonActionList jsonActions(console);
    std::vector<LinkObserver*> observers{&progress};
    if (parsed.dryRun && parsed.json) observers.push_back(&jsonActions);
    FanOutObserver observer(observers);

    // Printed before the worker runs, because the acts jsonActions lists have to land between this
    // opening and jsonEnd.
    if (parsed.json) console.out(jsonStart(parsed.dryRun));
    // verifyContent is taken from sizeOnly alone, since comparing is already the default. changes
    // is set only for a dry run in text; a dry run in JSON lists its acts through the observer
    // instead.
    const SyncOptions options{.deleteZtmp = parsed.deleteZtmp,
                              .verifyContent = !parsed.sizeOnly,
                              .withDownloads = parsed.withDownloads,
                              .runningPrograms = env.runningPrograms,
                              .folderRights = env.folderRights,
                              .dryRun = parsed.dryRun,
                              .changes = parsed.dryRun && !parsed.json ? &textNames : nullptr};
    const SyncResult result = SyncWorker(slots, options, env.fs, progress, progress, observer);
    const SyncOutcome outcome = result.outcome;
    if (parsed.statsOps) console.err(operationCountsLine(fsCounters()));
    // JSON is closed whatever the outcome, so the document stays whole; the text summary is
    // printed only for a completed run.
    if (parsed.json) {
        if (parsed.dryRun) console.out(jsonActions.end());
        console.out(jsonEnd(outcome, result.message, result.counts));
    } else if (outcome == SyncOutcome::Completed) {
        if (parsed.dryRun) console.out("Пробный запуск: ничего не изменено. Запуск сделал бы:\n");
        console.out(summaryText(result.counts));
        if (!parsed.dryRun) console.out(keptPairsText(result.counts));
        console.errInReport(failuresText(result.counts, kFailuresShown));
    }
    // Tested before the failures: a refused run with a failureCount of 0 would otherwise return 0.
    // Past this line no failures give 0, and three failures give kExitFailures.
    if (outcome == SyncOutcome::Refused) return kExitRefused;
    return result.counts.failureCount == 0 ? kExitCompleted : kExitFailures;
}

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

    // Comes before the --output file is opened, since opening empties an existing file: a refused
    // folder leaves an earlier report as it was.
    if (env.backslashIsNameCharacter) {
        for (const auto& folder : parsed.folders) {
            if (folder.find('\\') == std::string::npos) continue;
            env.console.err("tandemir-cli: " + backslashFolderError(folder) + "\n" + kUsage);
            return kExitUsage;
        }
    }

    // Opened before the run, so that a file that cannot be written stops it before anything changes.
    std::unique_ptr<OutputFile> outputFile;
    // textFile and reportToFile refer to what is declared above them, so the order matters:
    // destruction runs backwards and outputFile goes last.
    std::unique_ptr<OutputFile> textFile;
    std::unique_ptr<Console> reportToFile;
    if (parsed.output) {
        int why = 0;
        outputFile = env.openOutput(*parsed.output, why);
        if (!outputFile) {
            env.console.err("tandemir-cli: не удаётся записать отчёт в файл " + *parsed.output + ": " +
                            systemErrorText(why) + "\n" + kUsage);
            return kExitUsage;
        }
        if (!parsed.json) textFile = std::make_unique<TextFormFile>(*outputFile, env.textFileForm);
        reportToFile = std::make_unique<ReportToFile>(env.console, textFile ? *textFile : *outputFile);
    }
    // Each field is carried over by name. A new field with a default that is left out here would
    // silently reach the jobs as that default, whatever the caller had set.
    CliEnvironment routed{.fs = env.fs,
                          .console = reportToFile ? *reportToFile : env.console,
                          .absolute = env.absolute,
                          .backslashIsNameCharacter = env.backslashIsNameCharacter,
                          .runningPrograms = env.runningPrograms,
                          .folderRights = env.folderRights,
                          .runsAsAdministrator = env.runsAsAdministrator,
                          .registry = env.registry,
                          .openOutput = env.openOutput,
                          .textFileForm = env.textFileForm};
    // The order decides when several are set: detach wins over report, and report over findGames.
    const int exitCode = parsed.detach      ? runDetach(parsed, routed)
                         : parsed.report    ? runReport(parsed, routed)
                         : parsed.findGames ? runFindGames(parsed, routed)
                                            : runSync(parsed, routed);
    if (outputFile) {
        // The bar and the failures went to the console: one line says where the report is.
        if (outputFile->nativeError() != 0) {
            env.console.err("tandemir-cli: отчёт в файл " + *parsed.output + " записан не полностью: " +
                            systemErrorText(outputFile->nativeError()) + "\n");
        } else {
            env.console.err("Отчёт записан в файл " + env.absolute(*parsed.output) + "\n");
        }
    }
    return exitCode;
}

}  // namespace tandemir::cli
