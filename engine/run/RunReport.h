#pragma once
// What a run did, in words: the completion message the window shows, and the failures as the window
// and the command-line tool's text report list them. The JSON report keeps the machine keys
// (fsOpName, the action table's names).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/RussianNumbers.h"  // russianSize, counted: the window and the tool write numbers alike
#include "engine/link/RunCounts.h"
#include "engine/link/WorkFeedback.h"

namespace tandemir {


// The operation as a person names it: "создание ссылки".
std::string_view fsOpRussianName(FsOp op);

// A few short lines, one per thing the run did ("3 ссылки созданы"), the space freed last; one
// line saying nothing needed doing when the run changed nothing.
std::string whatTheRunDid(const RunCounts& counts);

// How many failures the completion message names.
constexpr std::size_t kFailuresInMessage = 5;
// "Готово!", what the run did, and where something failed, how many operations failed and the
// first `shown` of them, each with the system's reason.
std::string completionMessage(const RunCounts& counts, std::size_t shown = kFailuresInMessage);

// One failure, once per cause, with what stands in the way where the run found something:
// "создание ссылки: M:\cs2\cstrike\maps\a.bsp (код 5: Отказано в доступе)",
// "создание папки: M:\cs2\cstrike\gfx\env и 12 файлов в ней (код 5: …)",
// "создание ссылки: в папке №2 на месте файла стоит папка M:\cs2\cstrike\maps\x.bsp с 3 файлами,
// а в папке №1 это файл (код 183: …)".
std::string failureLine(const RunFailure& failure);

// Where the front ends' lists of failures differ. Each line is `lineStart`, the text, `lineEnd`;
// a failure's text is `failurePrefix` and its failureLine. The window's message: "\nсоздание ссылки:
// ...", "\n…и ещё 2 ошибки"; the tool's stderr: "ошибка: создание ссылки: ...\n", "…и ещё 2 ошибки\n".
struct FailureListLayout {
    std::string_view lineStart{};
    std::string_view lineEnd{};
    std::string_view failurePrefix{};
};
// The first `shown` failures, then how many more there were; empty when none failed.
std::string failureList(const RunCounts& counts, std::size_t shown, const FailureListLayout& layout);

}  // namespace tandemir
