#pragma once
// Everything a run can do to a name, in one table: the JSON and dry-run name of each action, the
// counter it adds to, and how a report treats it. The JSON summary, the dry-run listing and the help
// read this table; the words a person reads are the front end's (cli/ActionLabels.h), in a table of
// their own in the same order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/fs/FileSystem.h"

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
    SkipName,        // a name that cannot be one name on Windows
    KeepLeftover,    // a file in the form of the program's temporary names that nothing proves a leftover
};

struct RunActionInfo {
    RunAction action;
    std::string_view name;        // "link": the JSON "action" and the dry run's name
    std::string_view countName;   // "linksMade": the JSON summary's field
    bool namesFolder;             // the action's path is a folder, whose size means nothing
    bool shownWhenNone;           // the text summary shows the line even at zero
};

inline constexpr std::array<RunActionInfo, 11> kRunActions{{
    {RunAction::Link, "link", "linksMade", false, true},
    {RunAction::Replace, "replace", "filesReplaced", false, true},
    {RunAction::KeepOtherSize, "keep-other-size", "keptOtherSize", false, true},
    {RunAction::KeepOtherContent, "keep-other-content", "keptOtherContent", false, false},
    {RunAction::DeleteZtmp, "delete-ztmp", "ztmpDeleted", false, true},
    {RunAction::CreateFolder, "create-folder", "foldersCreated", true, true},
    {RunAction::RemoveStray, "remove-stray", "straysRemoved", false, false},
    {RunAction::SkipTooDeep, "skip-too-deep", "foldersTooDeep", true, false},
    {RunAction::SkipLink, "skip-link", "linksSkipped", true, false},
    {RunAction::SkipName, "skip-name", "namesSkipped", true, false},
    {RunAction::KeepLeftover, "keep-leftover", "leftoversKept", false, false},
}};

// Row i of a table keyed by RunAction is the row of action i, so that a look-up is an index. A
// table of another length or order fails this; so does one with a row left out, whose place
// holds a zeroed row naming the first action.
template <class Table>
constexpr bool rowsFollowActionOrder(const Table& table) {
    if (table.size() != kRunActions.size()) return false;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].action) != i) return false;
    }
    return true;
}
static_assert(rowsFollowActionOrder(kRunActions), "kRunActions must list the actions in the enum's order");

constexpr const RunActionInfo& infoOf(RunAction action) { return kRunActions[static_cast<std::size_t>(action)]; }

// What stood at a failure's path where the act wanted another kind of name, as the run found it
// afterwards: a folder of one game where another game has a file of that name, or the other way.
enum class Obstacle { None, File, Folder };

// One operation that failed, with the system's own code.
struct RunFailure {
    FsOp op;
    Path path;
    int nativeError;
    Obstacle obstacle = Obstacle::None;
    int slot = 0;  // the marked folder (1..9) the path lies in, once the run has told; 0 until then
    // The marked folder whose file or folder the act was carrying, where that is another one.
    int otherSlot = 0;
    // A folder that could not be made: how many files could not go into it for that reason.
    std::uint64_t filesInside = 0;
    // A name of another game that was to take a file: the marked folder whose file it was.
    int fromSlot = 0;
};

// A same-named, same-sized pair left as it is because its bytes differ: the name in one game, and the
// marked folder whose file it differs from.
struct KeptPair {
    Path path;
    std::uint64_t size = 0;
    int otherSlot = 0;
};

// What a run did, counted per action, with the failures; what every front end summarises.
struct RunCounts {
    static constexpr std::size_t kMaxKeptFailures = 100;

    std::array<std::uint64_t, kRunActions.size()> actions{};
    // Replace counts the copies given up: a copy whose last name went, once, however many names the
    // passes swapped on the way; bytesReclaimed their sizes.
    std::uint64_t bytesReclaimed = 0;
    std::uint64_t linksFromDownloads = 0;  // links and replacements whose file lies in a game's downloads
    std::uint64_t failureCount = 0;
    std::vector<RunFailure> failures;  // the first kMaxKeptFailures of them
    // The first kMaxKeptFailures pairs counted as KeepOtherContent, where the run told them.
    std::vector<KeptPair> keptPairs;

    std::uint64_t operator[](RunAction action) const { return actions[static_cast<std::size_t>(action)]; }
    void add(RunAction action) { ++actions[static_cast<std::size_t>(action)]; }
    void addFailure(RunFailure failure) {
        ++failureCount;
        if (failures.size() < kMaxKeptFailures) failures.push_back(std::move(failure));
    }
};

}  // namespace tandemir
