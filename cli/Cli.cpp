#include "Cli.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "base/Utf8.h"
#include "engine/FsCounters.h"
#include "engine/PreviewFileSystem.h"
#include "engine/SyncRun.h"

#ifndef TANDEMIR_VERSION
#define TANDEMIR_VERSION "dev"
#endif

namespace tandemir::cli {
namespace {

constexpr const char* kUsage =
    "Использование: tandemir-cli [--delete-ztmp] [--dry-run] [--json] ПАПКА1 ПАПКА2 [... ПАПКА9]\n";
constexpr const char* kHelp =
    "Делает ресурсы игры (cstrike\\maps, sound, models, sprites, gfx\\env, overviews и *.wad в cstrike)\n"
    "одинаковыми во всех указанных папках с CS 1.6: недостающий файл появляется как жёсткая ссылка,\n"
    "копия того же размера заменяется жёсткой ссылкой. Папки — в порядке слотов, от 2 до 9.\n"
    "\n"
    "  --delete-ztmp  удалять файлы с расширением .ztmp вместо того, чтобы связывать их\n"
    "  --dry-run      пробный запуск: показать каждое действие и итог, ничего не меняя\n"
    "  --json         итог (с --dry-run и действия) одним объектом JSON на stdout, для скриптов\n"
    "  --help         эта справка\n"
    "  --version      версия\n"
    "\n"
    "Код выхода: 0 — синхронизация выполнена, 1 — проверка папок не пройдена, 2 — неверные аргументы.\n"
    "\n"
    "JSON (UTF-8, поля всегда в этом порядке; summary и failures — только при outcome \"completed\"):\n"
    "  {\"dryRun\": true|false,\n"
    "   \"actions\": [{\"action\": \"link\"|\"replace\"|\"keep-other-size\"|\"delete-ztmp\"|\"create-folder\"|\n"
    "                \"remove-stray\"|\"skip-too-deep\", \"path\": \"...\", \"size\": N}, ...],  (только с --dry-run)\n"
    "   \"outcome\": \"completed\"|\"refused\", \"message\": \"...\",\n"
    "   \"summary\": {\"linksMade\": N, \"filesReplaced\": N, \"keptOtherSize\": N, \"ztmpDeleted\": N,\n"
    "               \"foldersCreated\": N, \"straysRemoved\": N, \"foldersTooDeep\": N,\n"
    "               \"bytesReclaimed\": N, \"failures\": N},\n"
    "   \"failures\": [{\"op\": \"link\"|\"rename\"|..., \"path\": \"...\", \"code\": N}, ...]}  (первые 100)\n";
constexpr std::size_t kFailuresShown = 10;

// The engine joins paths with backslashes on every side; a person on Linux reads slashes.
std::string shownPath(std::string path) {
#ifndef _WIN32
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
#endif
    return path;
}

struct Arguments {
    bool deleteZtmp = false;
    bool dryRun = false;
    bool json = false;
    bool statsOps = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> folders;
    std::optional<std::string> error;
};

Arguments parse(const std::vector<std::string>& arguments) {
    Arguments parsed;
    bool optionsEnded = false;
    for (const auto& argument : arguments) {
        if (!optionsEnded && argument.starts_with("-")) {
            if (argument == "--") optionsEnded = true;
            else if (argument == "--delete-ztmp") parsed.deleteZtmp = true;
            else if (argument == "--dry-run") parsed.dryRun = true;
            else if (argument == "--json") parsed.json = true;
            // Not in the help: the benchmark's window into the file-system layer.
            else if (argument == "--stats-ops") parsed.statsOps = true;
            else if (argument == "--help" || argument == "-h") parsed.help = true;
            else if (argument == "--version") parsed.version = true;
            else parsed.error = "неизвестный параметр: " + argument;
            continue;
        }
        parsed.folders.push_back(argument);
    }
    if (!parsed.error && !parsed.help && !parsed.version) {
        if (parsed.folders.empty()) parsed.error = "не указаны папки";
        else if (parsed.folders.size() > kSlotCount) parsed.error = "можно указать не более 9 папок";
    }
    return parsed;
}

std::string formatBytes(std::uint64_t bytes) {
    char text[64];
    double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::snprintf(text, sizeof text, "%.1f МБ (%llu байт)", mib, static_cast<unsigned long long>(bytes));
    return text;
}

// Prints the run's effects: messages as text, the progress as a bar on a terminal.
class ConsoleEffects final : public SyncEffects, public LinkObserver {
public:
    // `quiet`: stdout is JSON, so the completion message stays off it. `noBar`: actions are being
    // listed, and a bar redrawn between them would break their lines on a terminal.
    ConsoleEffects(Console& console, bool quiet, bool noBar)
        : console_(console), drawBar_(console.errIsTerminal() && !noBar), quiet_(quiet) {}

    void setProgress(int maximum, int position) override {
        maximum_ = maximum;
        position_ = position;
    }
    void stepProgress() override {
        ++position_;
        draw();
    }
    void lock() override {}
    void unlock() override {}
    void showError(const std::string& text) override { console_.err(text + "\n"); }
    void showDone(const std::string& text) override {
        clearBar();
        if (!quiet_) console_.out(text + "\n");
    }
    void onCategoryStart(const Path& source, const ResourceCategory& category) override {
        current_ = shownPath(source + "\\" + category.subfolder);
        draw();
    }

private:
    void draw() {
        if (!drawBar_ || maximum_ <= 0) return;
        constexpr int kWidth = 30;
        int filled = position_ * kWidth / maximum_;
        std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                           std::string(static_cast<std::size_t>(kWidth - filled), '-') + "] " +
                           std::to_string(position_) + "/" + std::to_string(maximum_) + " " + current_;
        console_.err(line + "\x1b[K");
    }
    void clearBar() {
        if (drawBar_ && maximum_ > 0) console_.err("\r\x1b[K");
    }

    Console& console_;
    bool drawBar_;
    bool quiet_;
    int maximum_ = 0;
    int position_ = 0;
    std::string current_;
};

void printSummary(Console& console, const RunStats& stats) {
    auto row = [&](const char* label, std::uint64_t value) {
        console.out(std::string(label) + std::to_string(value) + "\n");
    };
    row("  создано ссылок:              ", stats.linksMade);
    row("  заменено копий ссылками:     ", stats.filesReplaced);
    row("  оставлено (другой размер):   ", stats.keptOtherSize);
    row("  удалено файлов .ztmp:        ", stats.ztmpDeleted);
    row("  создано папок:               ", stats.foldersCreated);
    if (stats.straysRemoved) row("  убрано временных имён:       ", stats.straysRemoved);
    if (stats.foldersTooDeep) row("  пропущено слишком глубоких папок: ", stats.foldersTooDeep);
    console.out("  освобождено:                 " + formatBytes(stats.bytesReclaimed) + "\n");
    row("  ошибок:                      ", stats.failureCount);
}

void printFailures(Console& console, const RunStats& stats) {
    std::size_t shown = 0;
    for (const auto& failure : stats.failures) {
        if (shown++ == kFailuresShown) break;
        console.err(std::string("ошибка: ") + fsOpName(failure.op) + " " + shownPath(failure.path) + " (код " +
                    std::to_string(failure.nativeError) + ")\n");
    }
    if (stats.failureCount > kFailuresShown) {
        console.err("…и ещё " + std::to_string(stats.failureCount - kFailuresShown) + " ошибок\n");
    }
}

// JSON text of a UTF-8 string. Bytes that are not UTF-8 (a POSIX name may hold any) become
// U+FFFD, so the output always parses.
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c < 0x20) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default: {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                }
            }
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text, i);
        const bool valid = length != 0;
        if (valid) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out + "\"";
}

const char* actionLabel(LinkAction action) {
    switch (action) {
        case LinkAction::Link: return "ссылка";
        case LinkAction::Replace: return "замена копии ссылкой";
        case LinkAction::KeepOtherSize: return "оставлен (другой размер)";
        case LinkAction::DeleteZtmp: return "удаление .ztmp";
        case LinkAction::CreateFolder: return "новая папка";
        case LinkAction::RemoveStray: return "удаление временного имени";
        case LinkAction::SkipTooDeep: return "слишком глубоко, пропущена";
    }
    return "?";
}

// Lists each action of a dry run as it happens, so a large preview holds nothing in memory.
class ActionPrinter final : public LinkObserver {
public:
    ActionPrinter(Console& console, bool json) : console_(console), json_(json) {}

    void onAction(LinkAction action, const Path& path, std::uint64_t size) override {
        if (json_) {
            console_.out(std::string(first_ ? "\n" : ",\n") + "{\"action\":\"" + linkActionName(action) +
                         "\",\"path\":" + jsonString(path) + ",\"size\":" + std::to_string(size) + "}");
        } else {
            bool folder = action == LinkAction::CreateFolder || action == LinkAction::SkipTooDeep;
            console_.out(std::string(actionLabel(action)) + ": " + shownPath(path) +
                         (folder ? "" : " (" + std::to_string(size) + " байт)") + "\n");
        }
        first_ = false;
    }
    bool printedAny() const { return !first_; }

private:
    Console& console_;
    bool json_;
    bool first_ = true;
};

void printJsonEnd(Console& console, SyncOutcome outcome, const std::string& message, const RunStats& stats) {
    std::string out = std::string("\"outcome\":\"") + (outcome == SyncOutcome::Completed ? "completed" : "refused") +
                      "\",\"message\":" + jsonString(message);
    if (outcome == SyncOutcome::Completed) {
        auto field = [&out](const char* name, std::uint64_t value, bool last = false) {
            out += std::string("\"") + name + "\":" + std::to_string(value) + (last ? "" : ",");
        };
        out += ",\"summary\":{";
        field("linksMade", stats.linksMade);
        field("filesReplaced", stats.filesReplaced);
        field("keptOtherSize", stats.keptOtherSize);
        field("ztmpDeleted", stats.ztmpDeleted);
        field("foldersCreated", stats.foldersCreated);
        field("straysRemoved", stats.straysRemoved);
        field("foldersTooDeep", stats.foldersTooDeep);
        field("bytesReclaimed", stats.bytesReclaimed);
        field("failures", stats.failureCount, true);
        out += "},\"failures\":[";
        for (std::size_t i = 0; i < stats.failures.size(); ++i) {
            const auto& failure = stats.failures[i];
            out += std::string(i ? "," : "") + "{\"op\":\"" + fsOpName(failure.op) + "\",\"path\":" +
                   jsonString(failure.path) + ",\"code\":" + std::to_string(failure.nativeError) + "}";
        }
        out += "]";
    }
    console.out(out + "}\n");
}

// The refusal or completion message goes where it always does; with --json it also ends up in the
// object.
class RememberingEffects final : public SyncEffects {
public:
    explicit RememberingEffects(SyncEffects& inner) : inner_(inner) {}
    void setProgress(int maximum, int position) override { inner_.setProgress(maximum, position); }
    void stepProgress() override { inner_.stepProgress(); }
    void lock() override { inner_.lock(); }
    void unlock() override { inner_.unlock(); }
    void showError(const std::string& text) override {
        message = text;
        inner_.showError(text);
    }
    void showDone(const std::string& text) override {
        message = text;
        inner_.showDone(text);
    }
    std::string message;

private:
    SyncEffects& inner_;
};

// One line a script can split on spaces and "=".
void printOperationCounts(Console& console) {
    const auto& c = fsCounters();
    auto item = [](const char* name, const FsCounters::Counter& counter) {
        return std::string(" ") + name + "=" + std::to_string(counter.load(std::memory_order_relaxed));
    };
    console.err("tandemir-ops:" + item("list-calls", c.listCalls) + item("list-batches", c.listBatches) +
                item("identifies", c.identifies) + item("entry-queries", c.entryQueries) + item("opens", c.opens) + item("links", c.links) +
                item("deletes", c.deletes) + item("renames", c.renames) +
                item("attribute-changes", c.attributeChanges) + item("folder-creations", c.folderCreations) +
                "\n");
}

}  // namespace

int runCli(const std::vector<std::string>& arguments, CliEnvironment& env) {
    Arguments parsed = parse(arguments);
    if (parsed.error) {
        env.console.err("tandemir-cli: " + *parsed.error + "\n" + kUsage);
        return kExitUsage;
    }
    if (parsed.help) {
        env.console.out(std::string(kUsage) + kHelp);
        return kExitCompleted;
    }
    if (parsed.version) {
        env.console.out(std::string("tandemir-cli ") + TANDEMIR_VERSION + "\n");
        return kExitCompleted;
    }

    SlotSnapshot slots;
    for (std::size_t i = 0; i < parsed.folders.size(); ++i) {
        slots[i] = {true, env.absolute(parsed.folders[i])};
    }
    // A dry run is the same run against a file system that records instead of acting.
    std::unique_ptr<PreviewFileSystem> preview;
    if (parsed.dryRun) preview = std::make_unique<PreviewFileSystem>(env.fs);
    FileSystem& fs = preview ? static_cast<FileSystem&>(*preview) : env.fs;

    ConsoleEffects effects(env.console, parsed.json, parsed.dryRun);
    StatsObserver stats;
    ActionPrinter actions(env.console, parsed.json);
    std::vector<LinkObserver*> observers{&effects, &stats};
    if (parsed.dryRun) observers.push_back(&actions);
    FanOutObserver observer(observers);
    RememberingEffects remembering(effects);

    if (parsed.json) env.console.out(std::string("{\"dryRun\":") + (parsed.dryRun ? "true" : "false") +
                                     (parsed.dryRun ? ",\"actions\":[" : ","));
    SyncOutcome outcome = SyncWorker(slots, SyncOptions{parsed.deleteZtmp}, fs, remembering, observer);
    if (parsed.statsOps) printOperationCounts(env.console);
    if (parsed.json) {
        if (parsed.dryRun) env.console.out(actions.printedAny() ? "\n]," : "],");
        printJsonEnd(env.console, outcome, remembering.message, stats.stats());
        return outcome == SyncOutcome::Refused ? kExitRefused : kExitCompleted;
    }
    if (outcome == SyncOutcome::Refused) return kExitRefused;
    if (parsed.dryRun) env.console.out("Пробный запуск: ничего не изменено. Запуск сделал бы:\n");
    printSummary(env.console, stats.stats());
    printFailures(env.console, stats.stats());
    return kExitCompleted;
}

}  // namespace tandemir::cli
