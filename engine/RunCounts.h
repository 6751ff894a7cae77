#pragma once
// Everything a run can do to a name, in one table: the command-line tool's JSON and dry-run name of
// each action, its Russian labels, and the counter it adds to. The text summary, the JSON summary,
// the dry-run listing and the help all read this table, so a new action is added here once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "FileSystem.h"

namespace tandemir {

enum class RunAction {
    Link,            // missing target name linked to the source file
    Replace,         // same-named, same-sized separate file replaced by a link
    KeepOtherSize,   // same-named file of another size left alone
    KeepOtherContent,  // same-named, same-sized file with other bytes left alone (content guard)
    DeleteZtmp,      // ".ztmp" file deleted from the source
    CreateFolder,    // target folder created on entering a source folder
    RemoveStray,     // temporary name left by an interrupted run removed
    SkipTooDeep,     // folder nested deeper than the walk can hold, not entered
    SkipLink,        // symbolic link, junction or other reparse point: neither followed nor linked
    SkipName,        // a name that cannot be one name on Windows, or one reserved for temporary names
};

struct RunActionInfo {
    RunAction action;
    std::string_view name;        // "link": the JSON "action" and the dry run's name
    std::string_view countName;   // "linksMade": the JSON summary's field
    std::string_view countLabel;  // "создано ссылок": the text summary's line
    std::string_view listLabel;   // "ссылка": a dry-run line
    bool namesFolder;             // the action's path is a folder, whose size means nothing
    bool shownWhenNone;           // the text summary shows the line even at zero
};

inline constexpr std::array<RunActionInfo, 10> kRunActions{{
    {RunAction::Link, "link", "linksMade", "создано ссылок", "ссылка", false, true},
    {RunAction::Replace, "replace", "filesReplaced", "заменено копий ссылками", "замена копии ссылкой", false, true},
    {RunAction::KeepOtherSize, "keep-other-size", "keptOtherSize", "оставлено (другой размер)",
     "оставлен (другой размер)", false, true},
    {RunAction::KeepOtherContent, "keep-other-content", "keptOtherContent", "оставлено (иное содержимое)",
     "оставлен (иное содержимое)", false, false},
    {RunAction::DeleteZtmp, "delete-ztmp", "ztmpDeleted", "удалено файлов .ztmp", "удаление .ztmp", false, true},
    {RunAction::CreateFolder, "create-folder", "foldersCreated", "создано папок", "новая папка", true, true},
    {RunAction::RemoveStray, "remove-stray", "straysRemoved", "убрано временных имён", "удаление временного имени",
     false, false},
    {RunAction::SkipTooDeep, "skip-too-deep", "foldersTooDeep", "пропущено слишком глубоких папок",
     "слишком глубоко, пропущена", true, false},
    {RunAction::SkipLink, "skip-link", "linksSkipped", "пропущено символьных ссылок", "символьная ссылка, пропущена",
     true, false},
    {RunAction::SkipName, "skip-name", "namesSkipped", "пропущено недопустимых имён", "недопустимое имя, пропущено",
     true, false},
}};

constexpr const RunActionInfo& infoOf(RunAction action) { return kRunActions[static_cast<std::size_t>(action)]; }

// One operation that failed, with the system's own code.
struct RunFailure {
    FsOp op;
    Path path;
    int nativeError;
};

// What a run did, counted per action, with the failures; what every front end summarises.
struct RunCounts {
    static constexpr std::size_t kMaxKeptFailures = 100;

    std::array<std::uint64_t, kRunActions.size()> actions{};
    std::uint64_t bytesReclaimed = 0;  // a replaced file whose last name went away
    std::uint64_t failureCount = 0;
    std::vector<RunFailure> failures;  // the first kMaxKeptFailures of them

    std::uint64_t operator[](RunAction action) const { return actions[static_cast<std::size_t>(action)]; }
    void add(RunAction action) { ++actions[static_cast<std::size_t>(action)]; }
    void addFailure(RunFailure failure) {
        ++failureCount;
        if (failures.size() < kMaxKeptFailures) failures.push_back(std::move(failure));
    }
};

}  // namespace tandemir
