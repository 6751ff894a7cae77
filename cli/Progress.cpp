/*
 * Shows a running work on the console: a bar on stderr that is redrawn in place, and the messages
 * around it. The engine's calls set the position and the current folder, and draw() composes the
 * line from both. overDrawn() remembers the width of the last line, so everything written to the
 * bar's line has to pass through it.
 */
#include "Progress.h"

#include <utility>

namespace tandemir::cli {

std::string administratorAdvice(bool alreadyAdministrator) {
#ifdef _WIN32
    if (alreadyAdministrator) {
        return "tandemir-cli уже запущен от имени администратора, но и так менять эту папку нельзя. Проверьте её "
               "разрешения: правой кнопкой по папке → «Свойства» → «Безопасность».";
    }
    return "Откройте Командную строку или PowerShell от имени администратора (правой кнопкой → «Запуск от имени "
           "администратора») и запустите tandemir-cli в ней снова.";
#else
    if (alreadyAdministrator) return "tandemir-cli уже запущен от имени root, но и так менять эту папку нельзя.";
    return "Запустите tandemir-cli снова от имени пользователя, которому можно менять эту папку (например, через "
           "sudo).";
#endif
}

ConsoleProgress::ConsoleProgress(Console& console, bool quiet, bool noBar, std::function<bool()> runsAsAdministrator)
    : console_(console),
      runsAsAdministrator_(std::move(runsAsAdministrator)),
      drawBar_(console.errIsTerminal() && !noBar),
      escapes_(console.errTakesEscapes()),
      quiet_(quiet) {}

// Only stores the numbers; the bar shows them at the next step or category.
void ConsoleProgress::setProgress(int maximum, int position) {
    maximum_ = maximum;
    position_ = position;
}

void ConsoleProgress::stepProgress() {
    ++position_;
    draw();
}

// A text report written to a file is the whole report, the refusal included; JSON has it inside.
void ConsoleProgress::showError(const std::string& text) {
    if (quiet_) console_.err(text + "\n");
    else console_.errInReport(text + "\n");
}

void ConsoleProgress::showNeedsAdministrator(const std::string& text) {
    // An empty function is tested first, since calling one would throw; without it the advice is
    // the one for a user who is not administrator.
    showError(text + " " + administratorAdvice(runsAsAdministrator_ && runsAsAdministrator_()));
}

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
    // Clamping affects the drawn part only, the numbers are printed as given: 3 of 14 fills 3 * 30
    // / 14 = 6 cells, and 15 of 14 fills all 30 but still reads 15/14.
    const int clamped = position < 0 ? 0 : position > maximum ? maximum : position;
    const int filled = clamped * kWidth / maximum;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kWidth - filled), '-') + "] " + std::to_string(position) + "/" +
           std::to_string(maximum) + " " + folder;
}

namespace {

std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so № with its three bytes
    // counts as one.
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

}  // namespace

std::string ConsoleProgress::overDrawn(const std::string& line) {
    // Carriage return, the line, then erase what a longer earlier line left to its right.
    if (escapes_) return "\r" + line + "\x1b[K";
    const std::size_t width = characters(line);
    // After a line of 40 characters one of 34 gets 6 spaces; the comparison keeps the unsigned
    // subtraction from wrapping when the new line is longer.
    const std::size_t left = drawnWidth_ > width ? drawnWidth_ - width : 0;
    drawnWidth_ = width;
    return "\r" + line + std::string(left, ' ');
}

void ConsoleProgress::draw() {
    if (!drawBar_ || maximum_ <= 0) return;
    console_.err(overDrawn(barLine(position_, maximum_, current_)));
}

void ConsoleProgress::clearBar() {
    if (!drawBar_ || maximum_ <= 0) return;
    // Without escapes the old bar is covered with spaces, which leaves the cursor at their end, so
    // a second carriage return takes it back to the start.
    console_.err(escapes_ ? overDrawn("") : overDrawn("") + "\r");
}

}  // namespace tandemir::cli
