#pragma once
// The words of the command-line tool's summaries: for each run action, keyed by RunAction in the
// order of the engine's kRunActions (engine/RunCounts.h), which keeps the names a script reads; and
// the other lines of the three summaries. The summaries' value column is made wide enough for the
// longest of them all. A list's lines are the engine's (changeLine, engine/run/RunReport.h), as the
// window writes them.
#include <array>
#include <cstddef>
#include <string_view>

#include "engine/link/RunCounts.h"

namespace tandemir::cli {

struct RunActionLabels {
    RunAction action;
    std::string_view countLabel;  // "создано ссылок": the text summary's line
};

inline constexpr std::array<RunActionLabels, kRunActions.size()> kRunActionLabels{{
    {RunAction::Link, "создано ссылок"},
    {RunAction::Replace, "заменено копий ссылками"},
    {RunAction::KeepOtherSize, "оставлено (другой размер)"},
    {RunAction::KeepOtherContent, "оставлено (иное содержимое)"},
    {RunAction::DeleteZtmp, "удалено файлов .ztmp"},
    {RunAction::CreateFolder, "создано папок"},
    {RunAction::RemoveStray, "убрано временных имён"},
    {RunAction::SkipTooDeep, "пропущено слишком глубоких папок"},
    {RunAction::SkipLink, "пропущено символьных ссылок"},
    {RunAction::SkipName, "пропущено недопустимых имён"},
    {RunAction::KeepLeftover, "оставлено временных имён"},
}};
static_assert(rowsFollowActionOrder(kRunActionLabels), "kRunActionLabels must list the actions in the enum's order");

constexpr const RunActionLabels& labelsOf(RunAction action) {
    return kRunActionLabels[static_cast<std::size_t>(action)];
}

// The summaries' other lines.
namespace label {
inline constexpr std::string_view kReclaimed = "освобождено";
inline constexpr std::string_view kFailures = "ошибок";
// Of the links and replacements, those whose file lies in a game's cstrike_downloads.
inline constexpr std::string_view kFromDownloads = "взято из cstrike_downloads";
// --detach
inline constexpr std::string_view kFilesToCopy = "файлов для копирования";
inline constexpr std::string_view kBytesNeeded = "нужно места";
inline constexpr std::string_view kFilesCopied = "скопировано файлов";
inline constexpr std::string_view kBytesCopied = "скопировано";
inline constexpr std::string_view kFreeBefore = "свободно было";
inline constexpr std::string_view kKeptReadOnly = "оставлено общими (только чтение)";
// --report
inline constexpr std::string_view kSharedFiles = "общих файлов";
inline constexpr std::string_view kOwnFiles = "своих файлов";
inline constexpr std::string_view kApparent = "как отдельные копии";
inline constexpr std::string_view kOnDisk = "на диске";
inline constexpr std::string_view kSaved = "сэкономлено ссылками";
}  // namespace label

// Characters, not bytes: every label's letters are two bytes each in UTF-8.
constexpr std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

constexpr std::size_t longestSummaryLabel() {
    std::size_t longest = 0;
    auto take = [&longest](std::string_view text) {
        if (characterCount(text) > longest) longest = characterCount(text);
    };
    for (const auto& row : kRunActionLabels) take(row.countLabel);
    for (std::string_view text :
         {label::kReclaimed, label::kFailures, label::kFromDownloads, label::kFilesToCopy, label::kBytesNeeded, label::kFilesCopied,
          label::kBytesCopied, label::kFreeBefore, label::kKeptReadOnly, label::kSharedFiles, label::kOwnFiles,
          label::kApparent, label::kOnDisk, label::kSaved}) {
        take(text);
    }
    return longest;
}

}  // namespace tandemir::cli
