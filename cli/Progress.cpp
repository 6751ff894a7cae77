#include "Progress.h"

namespace tandemir::cli {

ConsoleProgress::ConsoleProgress(Console& console, bool quiet, bool noBar)
    : console_(console), drawBar_(console.errIsTerminal() && !noBar), quiet_(quiet) {}

void ConsoleProgress::setProgress(int maximum, int position) {
    maximum_ = maximum;
    position_ = position;
}

void ConsoleProgress::stepProgress() {
    ++position_;
    draw();
}

void ConsoleProgress::showError(const std::string& text) { console_.err(text + "\n"); }

void ConsoleProgress::showDone(const RunCounts&) {
    clearBar();
    if (!quiet_) console_.out(std::string(kDoneMessage) + "\n");
}

void ConsoleProgress::onCategoryStart(const Path& source, const ResourceCategory& category) {
    current_ = shownPath(source + "\\" + category.subfolder);
    draw();
}

std::string ConsoleProgress::barLine(int position, int maximum, const std::string& folder) {
    constexpr int kWidth = 30;
    if (maximum <= 0) return {};
    const int clamped = position < 0 ? 0 : position > maximum ? maximum : position;
    const int filled = clamped * kWidth / maximum;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kWidth - filled), '-') + "] " + std::to_string(position) + "/" +
           std::to_string(maximum) + " " + folder;
}

void ConsoleProgress::draw() {
    if (!drawBar_ || maximum_ <= 0) return;
    // Carriage return, the line, then erase what a longer earlier line left to its right.
    console_.err("\r" + barLine(position_, maximum_, current_) + "\x1b[K");
}

void ConsoleProgress::clearBar() {
    if (drawBar_ && maximum_ > 0) console_.err("\r\x1b[K");
}

}  // namespace tandemir::cli
