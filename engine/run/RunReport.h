#pragma once
// What a run did, in words: the completion message the window shows, the preview's message in the
// words of a plan, one line per name for the lists a person reads, and the failures as the window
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

// The work a failure line tells the player to start again.
enum class WorkKind { Sync, Detach };

// Whether the words tell what a run did or what it would do (the check without changes).
enum class Tense { Done, Planned };

// A few short lines, one per thing the run did ("3 ссылки созданы") or would do ("3 ссылки будут
// созданы"), the space freed last; one line saying nothing needed doing when the run changed nothing.
std::string whatTheRunDid(const RunCounts& counts, Tense tense = Tense::Done);

// How many failures the completion message names.
constexpr std::size_t kFailuresInMessage = 5;
// Where something failed: "\n\nНе удалось выполнить 2 операции:" ("Не удастся выполнить" for a plan)
// and the first `shown` of them, each on a line of its own; empty when nothing failed.
std::string failureSummary(const RunCounts& counts, Tense tense = Tense::Done, std::size_t shown = kFailuresInMessage,
                           WorkKind work = WorkKind::Sync);
// "Готово!", what the run did, and its failure summary.
std::string completionMessage(const RunCounts& counts, std::size_t shown = kFailuresInMessage);

// One failure, once per cause. A cause the player can remove is told with what to do, the path
// first, the system's text after ours:
// "M:\cs1\cstrike\sound\ak47-1.wav ← файл из папки №2: файл открыт другой программой — закройте её
// (игру, сервер, редактор) и запустите синхронизацию снова (код 32: …)";
// any other as the operation and its path: "проверка файла: M:\cs2\cstrike\maps\a.bsp (код 1: …)",
// "создание папки: M:\cs2\cstrike\gfx\env и 12 файлов в ней (код 5: …)"; what stands in the way
// where the run found something: "в папке №2 на месте файла стоит папка M:\cs2\cstrike\maps\x.bsp с
// 3 файлами, а в папке №1 это файл — переименуйте или уберите одно из двух и … (код 183: …)".
std::string failureLine(const RunFailure& failure, WorkKind work = WorkKind::Sync);

// Where the front ends' lists of failures differ. Each line is `lineStart`, the text, `lineEnd`;
// a failure's text is `failurePrefix` and its failureLine. The window's message: "\nсоздание ссылки:
// ...", "\n…и ещё 2 ошибки"; the tool's stderr: "ошибка: создание ссылки: ...\n", "…и ещё 2 ошибки\n".
struct FailureListLayout {
    std::string_view lineStart{};
    std::string_view lineEnd{};
    std::string_view failurePrefix{};
    WorkKind work = WorkKind::Sync;
};
// The first `shown` failures, then how many more there were; empty when none failed.
std::string failureList(const RunCounts& counts, std::size_t shown, const FailureListLayout& layout);

// One name of a list a person reads (the tool's dry run, the window's check): what becomes of it,
// and the game whose file takes it, or whose file it was measured against. A name the passes replace
// twice (game 2's copy, then game 3's) is one line, with the game whose file it ends with.
struct NameChange {
    RunAction action = RunAction::Link;
    Path path;
    std::uint64_t size = 0;
    int fromSlot = 0;  // 0: none to name
    Path source;       // the file the name is given, where the run tells it (with the downloads)
};
// "замена копии ссылкой: M:\cs1\cstrike\sound\awp-1.wav (1 024 байта) ← файл из папки №3",
// "оставлен (иное содержимое): M:\cs1\cstrike\sound\awp-1.wav (1 024 байта) ≠ файл из папки №2".
// With the downloads, a given file's own path follows: "… ← файл из папки №2: M:\cs2\cstrike_downloads\…".
std::string changeLine(const NameChange& change);

// Hears each name's line once the run knows it; what a list a person reads is made from.
class NameChanges {
public:
    virtual ~NameChanges() = default;
    virtual void onChange(const NameChange& change) = 0;
};

}  // namespace tandemir
