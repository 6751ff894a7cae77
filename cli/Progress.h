#pragma once
// The run as the terminal shows it: a progress bar with the folder being walked, redrawn on one
// line of stderr, and the run's messages.
#include <functional>
#include <string>

#include "Console.h"
#include "engine/run/SyncRun.h"

namespace tandemir::cli {

// What lifts a refusal for rights, said after it: a console opened as administrator, or where the
// tool runs as administrator already, the folder's own permissions.
std::string administratorAdvice(bool alreadyAdministrator);

// The bar is drawn only where a person watches (stderr is a terminal) and nothing else is being
// listed line by line on the same terminal.
class ConsoleProgress final : public SyncProgress, public SyncMessages, public LinkObserver {
public:
    // `quiet`: stdout is JSON, so the completion message stays off it. `noBar`: actions are being
    // listed, and a bar redrawn between them would break their lines.
    // `runsAsAdministrator`: asked when a refusal for rights comes, to say what would lift it.
    ConsoleProgress(Console& console, bool quiet, bool noBar, std::function<bool()> runsAsAdministrator = {});

    void setProgress(int maximum, int position) override;
    void stepProgress() override;
    void lock() override {}
    void unlock() override {}
    void showError(const std::string& text) override;
    // The refusal, and on the same line what the player can do about it.
    void showNeedsAdministrator(const std::string& text) override;
    // "Готово!"; the counts and failures follow from the result.
    void showDone(const RunCounts& counts) override;
    void onCategoryStart(const Path& source, const ResourceCategory& category) override;

    // The bar's line for a position, as drawn: "[####------] 3/14 folder".
    static std::string barLine(int position, int maximum, const std::string& folder);

private:
    void draw();
    void clearBar();

    // The line drawn over the last one: erased to its end by escape, or by spaces over what the
    // last one left where the console takes no escapes.
    std::string overDrawn(const std::string& line);

    Console& console_;
    std::function<bool()> runsAsAdministrator_;
    bool drawBar_;
    bool escapes_;
    std::size_t drawnWidth_ = 0;  // characters of the line now shown
    bool quiet_;
    int maximum_ = 0;
    int position_ = 0;
    std::string current_;
};

}  // namespace tandemir::cli
