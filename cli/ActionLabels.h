#pragma once
// The words of the command-line tool's text report for each run action, keyed by RunAction in the
// order of the engine's kRunActions (engine/RunCounts.h), which keeps the names a script reads.
#include <array>
#include <cstddef>
#include <string_view>

#include "engine/link/RunCounts.h"

namespace tandemir::cli {

struct RunActionLabels {
    RunAction action;
    std::string_view countLabel;  // "создано ссылок": the text summary's line
    std::string_view listLabel;   // "ссылка": a dry-run line
};

inline constexpr std::array<RunActionLabels, kRunActions.size()> kRunActionLabels{{
    {RunAction::Link, "создано ссылок", "ссылка"},
    {RunAction::Replace, "заменено копий ссылками", "замена копии ссылкой"},
    {RunAction::KeepOtherSize, "оставлено (другой размер)", "оставлен (другой размер)"},
    {RunAction::KeepOtherContent, "оставлено (иное содержимое)", "оставлен (иное содержимое)"},
    {RunAction::DeleteZtmp, "удалено файлов .ztmp", "удаление .ztmp"},
    {RunAction::CreateFolder, "создано папок", "новая папка"},
    {RunAction::RemoveStray, "убрано временных имён", "удаление временного имени"},
    {RunAction::SkipTooDeep, "пропущено слишком глубоких папок", "слишком глубоко, пропущена"},
    {RunAction::SkipLink, "пропущено символьных ссылок", "символьная ссылка, пропущена"},
    {RunAction::SkipName, "пропущено недопустимых имён", "недопустимое имя, пропущено"},
}};
static_assert(rowsFollowActionOrder(kRunActionLabels), "kRunActionLabels must list the actions in the enum's order");

constexpr const RunActionLabels& labelsOf(RunAction action) {
    return kRunActionLabels[static_cast<std::size_t>(action)];
}

}  // namespace tandemir::cli
