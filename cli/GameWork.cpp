/*
 * Runs the two commands that work on game folders apart from a sync: giving one folder its own
 * copies, and measuring what the links save. Each command resolves its folders through
 * env.absolute, hands them to the engine with one ConsoleProgress serving as both progress and
 * messages, then turns the result into text or JSON and an exit code. Detach writes its JSON in
 * pieces, so their order is fixed: jsonStart, the listing's entries and endActions in a dry run,
 * then detachJsonEnd. The report builds its JSON in one go after the measuring has ended.
 */
#include "GameWork.h"

#include "ActionLabels.h"
#include "JsonReport.h"
#include "Progress.h"
#include "TextReport.h"
#include "base/RussianNumbers.h"
#include "engine/fs/FsCounters.h"
#include "engine/fs/PathText.h"
#include "engine/run/SyncRun.h"

namespace tandemir::cli {
namespace {

// Caps the failures printed as text. The JSON of a detach has no such limit: jsonFailures writes
// out the whole kept list.
constexpr std::size_t kFailuresShown = 10;

// The quiet counters of the walk, as a run's summary shows them: only when they happened.
constexpr RunAction kWalkActions[] = {RunAction::RemoveStray, RunAction::SkipTooDeep, RunAction::SkipLink,
                                      RunAction::SkipName, RunAction::KeepLeftover};

std::string number(std::uint64_t value) { return std::to_string(value); }

// Each copy as it is made or, in a dry run, planned; and everything else the walk tells, for the bar.
class DetachListing final : public DetachObserver {
public:
    DetachListing(Console& console, ConsoleProgress& progress, bool dryRun, bool json)
        : console_(console), progress_(progress), dryRun_(dryRun), json_(json) {}

    void onCategoryStart(const Path& source, const ResourceCategory& category) override {
        progress_.onCategoryStart(source, category);
    }
    void onCopy(const Path& path, std::uint64_t size) override {
        // A real detach lists no copies, which fits jsonStart(false): it opens no actions array
        // for entries to go into.
        if (!dryRun_) return;
        if (json_) {
            // The separator goes before each entry, so no comma is left dangling after the last
            // one, whose position is unknown while streaming.
            console_.out(std::string(first_ ? "\n" : ",\n") + "{\"action\":\"copy\",\"path\":" + jsonString(path) +
                         ",\"size\":" + number(size) + "}");
            first_ = false;
        } else {
            console_.out("копия: " + shownPath(path) + " (" + byteCount(size) + ")\n");
        }
    }
    // Closes the array that jsonStart(true) opened and adds the comma needed before the outcome
    // key. With no copies the result reads "actions":[], and after at least one the bracket stands
    // on its own line.
    std::string endActions() const { return first_ ? "]," : "\n],"; }

private:
    Console& console_;
    ConsoleProgress& progress_;
    bool dryRun_;
    bool json_;
    bool first_ = true;
};

int exitCodeOf(SyncOutcome outcome, const RunCounts& counts) {
    // The refusal is tested first, so it gives its own exit code whatever the failure count holds.
    if (outcome == SyncOutcome::Refused) return kExitRefused;
    return counts.failureCount == 0 ? kExitCompleted : kExitFailures;
}

}  // namespace

// The keys are views, not copies, so each name must outlive the returned vector; the literals here
// do.
std::vector<std::pair<std::string_view, std::uint64_t>> detachSummaryFields(const DetachResult& result) {
    std::vector<std::pair<std::string_view, std::uint64_t>> fields{
        {"filesCopied", result.filesCopied}, {"bytesCopied", result.bytesCopied},
        {"filesToCopy", result.filesToCopy}, {"bytesNeeded", result.bytesNeeded},
        {"freeBytes", result.freeBytes},     {"keptReadOnly", result.keptReadOnly}};
    // Zero counters are included, unlike in detachSummaryText, so a script finds the same keys in
    // every summary.
    for (RunAction action : kWalkActions) fields.emplace_back(infoOf(action).countName, result.counts[action]);
    fields.emplace_back("failures", result.counts.failureCount);
    return fields;
}

std::string detachSummaryText(const DetachResult& result, bool dryRun) {
    std::string text;
    // A dry run shows what would be copied and the space it needs, a real one what was copied; the
    // lines after this branch are common to both.
    if (dryRun) {
        text += summaryLine(label::kFilesToCopy, groupedDigits(result.filesToCopy));
        text += summaryLine(label::kBytesNeeded, russianSizeWithBytes(result.bytesNeeded));
    } else {
        text += summaryLine(label::kFilesCopied, groupedDigits(result.filesCopied));
        text += summaryLine(label::kBytesCopied, russianSizeWithBytes(result.bytesCopied));
    }
    text += summaryLine(label::kFreeBefore, russianSizeWithBytes(result.freeBytes));
    if (result.keptReadOnly != 0) text += summaryLine(label::kKeptReadOnly, groupedDigits(result.keptReadOnly));
    for (RunAction action : kWalkActions) {
        if (result.counts[action] != 0) {
            text += summaryLine(labelsOf(action).countLabel, groupedDigits(result.counts[action]));
        }
    }
    return text + summaryLine(label::kFailures, groupedDigits(result.counts.failureCount));
}

// Continues the object that jsonStart left open, which is why the text begins with a key and ends
// with the closing brace. For a real run the two together read
// {"dryRun":false,"outcome":"completed", and so on.
std::string detachJsonEnd(const DetachResult& result) {
    const char* outcome = result.outcome == SyncOutcome::Completed ? "completed"
                          : result.outcome == SyncOutcome::Stopped ? "stopped"
                                                                   : "refused";
    std::string out = std::string("\"outcome\":\"") + outcome + "\",\"message\":" + jsonString(result.message);
    // Only a completed detach carries a summary and failures; after a stop or a refusal the object
    // ends with the message, so a script must look at the outcome before reading the counters.
    if (result.outcome == SyncOutcome::Completed) {
        std::string summary;
        for (const auto& [key, value] : detachSummaryFields(result)) {
            summary += std::string(summary.empty() ? "" : ",") + "\"" + std::string(key) + "\":" + number(value);
        }
        // The name failures occurs twice: inside the summary it is the total as a number, beside
        // the summary it is the array of kept failures.
        out += ",\"summary\":{" + summary + "},\"failures\":" + jsonFailures(result.counts);
    }
    return out + "}\n";
}

std::string spaceReportText(const SpaceReport& report) {
    std::string text;
    for (std::size_t i = 0; i < report.folders.size(); ++i) {
        const FolderSpace& folder = report.folders[i];
        // Folders are numbered from 1 for the reader, so index 0 is shown as №1.
        text += "Папка №" + number(i + 1) + ": " + shownPath(folder.folder) + "\n";
        // A dash, not a comma, between the count and the size: the size has a decimal comma of its own.
        text += summaryLine(label::kSharedFiles,
                            groupedDigits(folder.sharedFiles) + " — " + russianSizeWithBytes(folder.sharedBytes));
        text += summaryLine(label::kOwnFiles, groupedDigits(folder.ownFiles) + " — " + russianSizeWithBytes(folder.ownBytes));
    }
    text += "Всего:\n";
    text += summaryLine(label::kApparent, russianSizeWithBytes(report.apparentBytes));
    text += summaryLine(label::kOnDisk, russianSizeWithBytes(report.diskBytes));
    text += summaryLine(label::kSaved, russianSizeWithBytes(report.savedBytes()));
    return text;
}

std::string spaceReportJson(const SpaceReport& report) {
    std::string out = "{\"report\":{\"apparentBytes\":" + number(report.apparentBytes) +
                      ",\"diskBytes\":" + number(report.diskBytes) + ",\"savedBytes\":" + number(report.savedBytes()) +
                      ",\"folders\":[";
    for (std::size_t i = 0; i < report.folders.size(); ++i) {
        const FolderSpace& folder = report.folders[i];
        out += std::string(i ? "," : "") + "{\"folder\":" + jsonString(folder.folder) +
               ",\"sharedFiles\":" + number(folder.sharedFiles) + ",\"sharedBytes\":" + number(folder.sharedBytes) +
               ",\"ownFiles\":" + number(folder.ownFiles) + ",\"ownBytes\":" + number(folder.ownBytes) + "}";
    }
    // Closes the folders array, the report object and the outer object, in that order.
    return out + "]}}\n";
}

int runDetach(const Arguments& parsed, CliEnvironment& env) {
    // The dry run is passed as noBar because its copies are listed line by line, and a redrawn bar
    // would break into them.
    ConsoleProgress progress(env.console, parsed.json, parsed.dryRun, env.runsAsAdministrator);
    DetachListing listing(env.console, progress, parsed.dryRun, parsed.json);
    // Must be written before the work starts: in a dry run the listing streams its entries during
    // detachGameFolder, and they belong inside the array opened here.
    if (parsed.json) env.console.out(jsonStart(parsed.dryRun));
    const DetachOptions options{
        .dryRun = parsed.dryRun, .runningPrograms = env.runningPrograms, .folderRights = env.folderRights};
    // Only the first folder is used, and front() needs the list to be non-empty, so the arguments
    // must hold a folder by the time this runs.
    const DetachResult result =
        detachGameFolder(env.absolute(parsed.folders.front()), options, env.fs, progress, progress, listing);
    // Goes to stderr, so the JSON on stdout stays one parseable object even with the counters
    // asked for.
    if (parsed.statsOps) env.console.err(operationCountsLine(fsCounters()));
    if (parsed.json) {
        // The array is closed only after the engine has returned, when no more entries can come,
        // and whatever the outcome, or a refused dry run would leave broken JSON.
        if (parsed.dryRun) env.console.out(listing.endActions());
        env.console.out(detachJsonEnd(result));
    } else if (result.outcome == SyncOutcome::Completed) {
        if (parsed.dryRun) env.console.out("Пробный запуск: ничего не изменено. Отделение игры сделало бы:\n");
        env.console.out(detachSummaryText(result, parsed.dryRun));
        env.console.errInReport(failuresText(result.counts, kFailuresShown, WorkKind::Detach));
    }
    return exitCodeOf(result.outcome, result.counts);
}

int runReport(const Arguments& parsed, CliEnvironment& env) {
    // Quiet: the report itself says it is done.
    ConsoleProgress progress(env.console, /*quiet=*/true, false);
    std::vector<Path> folders;
    for (const auto& folder : parsed.folders) folders.push_back(env.absolute(folder));
    const SpaceReportResult result = reportSpace(numbered(folders), env.fs, progress, progress);
    // Done before the refusal check as well, so neither a message nor the report is printed onto a
    // line that still holds the bar.
    progress.showDone(result.counts);  // clears the bar
    if (parsed.statsOps) env.console.err(operationCountsLine(fsCounters()));
    if (result.outcome == SyncOutcome::Refused) {
        // JSON prints no object for a refused report: the file stays empty.
        if (parsed.json) env.console.err(result.message + "\n");
        else env.console.errInReport(result.message + "\n");
        return kExitRefused;
    }
    if (parsed.json) {
        env.console.out(spaceReportJson(result.report));
        // The report's JSON has no field for failures, so they are told on stderr instead.
        env.console.err(failuresText(result.counts, kFailuresShown));
    } else {
        env.console.out(spaceReportText(result.report));
        env.console.errInReport(failuresText(result.counts, kFailuresShown));
    }
    return exitCodeOf(result.outcome, result.counts);
}

}  // namespace tandemir::cli
