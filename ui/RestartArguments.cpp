/*
 * Writing and parsing share one fixed layout: four arguments per slot in slot order, then three
 * option pairs. The parser walks it with a single index and gives up at the first mismatch, so a
 * change to the order or number of arguments has to be made in both functions.
 */
#include "RestartArguments.h"

#include "base/WinText_win.h"

namespace tandemir::ui {
namespace {

// Windows' own rule: backslashes are literal except before a quote, so those before the closing
// quote are doubled ("D:\" would otherwise swallow it).
std::wstring quoted(const std::wstring& text) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++backslashes;
        } else {
            // The run's backslashes are already in the output, so this adds as many again plus one
            // to escape the quote: one backslash before a quote becomes three.
            if (c == L'"') out.append(backslashes + 1, L'\\');
            backslashes = 0;
        }
        out += c;
    }
    out.append(backslashes, L'\\');
    return out + L"\"";
}

std::wstring onOff(bool on) { return on ? L"on" : L"off"; }

}  // namespace

std::wstring restartArguments(const settings::Settings& settings) {
    std::wstring line;
    for (int n = 1; n <= kSlotCount; ++n) {
        const auto& slot = settings.slots.at(static_cast<std::size_t>(n - 1));
        // A slot without a folder still writes an empty quoted argument, which keeps the count at
        // four per slot.
        line += L"--slot " + std::to_wstring(n) + L" " + onOff(slot.checked) + L" " +
                quoted(widen(slot.folderText.value_or(""))) + L" ";
    }
    return line + L"--delete-ztmp " + onOff(settings.deleteZtmp) + L" --verify-content " + onOff(settings.verifyContent) +
           L" --with-downloads " + onOff(settings.withDownloads);
}

std::optional<settings::Settings> settingsFromArguments(const std::vector<std::wstring>& arguments) {
    settings::Settings settings;
    std::size_t i = 0;
    auto onOffAt = [&](std::size_t at) -> std::optional<bool> {
        if (at >= arguments.size()) return std::nullopt;
        if (arguments[at] == L"on") return true;
        if (arguments[at] == L"off") return false;
        return std::nullopt;
    };
    for (int n = 1; n <= kSlotCount; ++n, i += 4) {
        // The length test comes first because the indexing after it is unchecked.
        if (i + 3 >= arguments.size() || arguments[i] != L"--slot" || arguments[i + 1] != std::to_wstring(n))
            return std::nullopt;
        const auto checked = onOffAt(i + 2);
        if (!checked) return std::nullopt;
        auto& slot = settings.slots.at(static_cast<std::size_t>(n - 1));
        slot.checked = *checked;
        // An empty argument leaves the folder unset, mirroring how an unset one is written.
        if (!arguments[i + 3].empty()) slot.folderText = narrow(arguments[i + 3]);
    }
    // The exact count rejects trailing arguments too; nine slots would need 36 + 6 = 42.
    if (i + 6 != arguments.size() || arguments[i] != L"--delete-ztmp" || arguments[i + 2] != L"--verify-content" ||
        arguments[i + 4] != L"--with-downloads") {
        return std::nullopt;
    }
    const auto deleteZtmp = onOffAt(i + 1);
    const auto verifyContent = onOffAt(i + 3);
    const auto withDownloads = onOffAt(i + 5);
    if (!deleteZtmp || !verifyContent || !withDownloads) return std::nullopt;
    settings.deleteZtmp = *deleteZtmp;
    settings.verifyContent = *verifyContent;
    settings.withDownloads = *withDownloads;
    return settings;
}

}  // namespace tandemir::ui
