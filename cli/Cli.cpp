#include "Cli.h"

#include <cstdio>
#include <optional>

#include "engine/SyncRun.h"

#ifndef TANDEMIR_VERSION
#define TANDEMIR_VERSION "dev"
#endif

namespace tandemir::cli {
namespace {

constexpr const char* kUsage =
    "Использование: tandemir-cli [--delete-ztmp] ПАПКА1 ПАПКА2 [... ПАПКА9]\n";
constexpr const char* kHelp =
    "Делает ресурсы игры (cstrike\\maps, sound, models, sprites, gfx\\env, overviews и *.wad в cstrike)\n"
    "одинаковыми во всех указанных папках с CS 1.6: недостающий файл появляется как жёсткая ссылка,\n"
    "копия того же размера заменяется жёсткой ссылкой. Папки — в порядке слотов, от 2 до 9.\n"
    "\n"
    "  --delete-ztmp  удалять файлы с расширением .ztmp вместо того, чтобы связывать их\n"
    "  --help         эта справка\n"
    "  --version      версия\n"
    "\n"
    "Код выхода: 0 — синхронизация выполнена, 1 — проверка папок не пройдена, 2 — неверные аргументы.\n";
constexpr std::size_t kFailuresShown = 10;

struct Arguments {
    bool deleteZtmp = false;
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
    explicit ConsoleEffects(Console& console) : console_(console), drawBar_(console.errIsTerminal()) {}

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
        console_.out(text + "\n");
    }
    void onCategoryStart(const Path& source, const ResourceCategory& category) override {
        current_ = source + "\\" + category.subfolder;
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
        console.err(std::string("ошибка: ") + fsOpName(failure.op) + " " + failure.path + " (код " +
                    std::to_string(failure.nativeError) + ")\n");
    }
    if (stats.failureCount > kFailuresShown) {
        console.err("…и ещё " + std::to_string(stats.failureCount - kFailuresShown) + " ошибок\n");
    }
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
    ConsoleEffects effects(env.console);
    StatsObserver stats;
    FanOutObserver observer({&effects, &stats});
    SyncOutcome outcome = SyncWorker(slots, SyncOptions{parsed.deleteZtmp}, env.fs, effects, observer);
    if (outcome == SyncOutcome::Refused) return kExitRefused;
    printSummary(env.console, stats.stats());
    printFailures(env.console, stats.stats());
    return kExitCompleted;
}

}  // namespace tandemir::cli
