#pragma once
// A run meets one cause from several sides: pass 1 carries each game into game 1, pass 2 game 1 into
// the others, so one pair of files, one file where another game has a folder, or one file another
// program holds is met twice or more; and every file inside a folder that could not be made fails
// after it. What the run tells passes through here, and each cause reaches the front ends once. So
// does each name for a list a person reads: a name of game 1 that pass 1 gives game 2's file and then
// game 3's is one line, and every line names the game whose file the name takes.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/fs/GameFolders.h"
#include "engine/link/LinkObserver.h"
#include "engine/run/RunReport.h"

namespace tandemir {

class OncePerCause final : public LinkObserver {
public:
    // `games`: the run's folders in the order it knows them, `slots` their slot numbers; `names`
    // compares names as the folders' file system does. `changes`: where each name's line goes, or null.
    OncePerCause(LinkObserver& next, const std::vector<Path>& games, const std::vector<int>& slots, GameFolders& names,
                 NameChanges* changes = nullptr);

    // The linker call about to be made: pass 1 from `source` into game 1, or pass 2 from game 1.
    void startCall(std::size_t source, bool firstPass);

    void onCategoryStart(const Path& source, const ResourceCategory& category) override {
        next_.onCategoryStart(source, category);
    }
    void onAction(RunAction action, const Path& path, std::uint64_t size) override;
    void onReclaimed(std::uint64_t bytes) override { next_.onReclaimed(bytes); }
    // Kept for the line of the action it comes before.
    void onSourceOf(const Path& target, const Path& source, bool downloaded) override;
    // Held back until finish(): a folder's failure learns how many files inside it could not go.
    void onFailure(const RunFailure& failure) override;

    // Once the work has ended: each failure held back goes on with its game, the other game of its
    // act, what stands in the way as `games` shows it now, and what it folds in.
    void finish(GameFolders& games);

    // The first RunCounts::kMaxKeptFailures pairs kept for their other bytes, each once.
    const std::vector<KeptPair>& keptPairs() const { return keptPairs_; }

private:
    struct Place {
        std::size_t game;
        Path below;  // the path below the game's folder, as the file system compares names
    };
    std::optional<Place> placeOf(GameFolders* games, const Path& path) const;
    // The game whose file a name of `place` is given (or measured against) by the current call.
    int fromSlot(const Place& place) const;
    // Pass 1's lines for game 1, one per name, go out once pass 1 has ended.
    void sendHeldChanges();

    LinkObserver& next_;
    const std::vector<Path>& games_;
    const std::vector<int>& slots_;
    GameFolders& names_;
    NameChanges* changes_;
    std::size_t source_ = 0;
    bool firstPass_ = true;
    std::set<std::pair<std::size_t, Path>> toldPairs_;  // (the other game, the name below its folder)
    std::vector<KeptPair> keptPairs_;
    // A name of game 1 that pass 1 gave a file: the slot of the game whose file it holds now.
    std::map<Path, int> origins_;
    std::vector<NameChange> heldChanges_;
    std::map<Path, std::size_t> heldAt_;  // the name below game 1's folder: its line in heldChanges_
    std::pair<Path, Path> sourceOf_;  // (target, source) told for the next action

    std::vector<RunFailure> failures_;
    std::set<std::pair<Path, int>> told_;                 // (path, code): one file, one cause
    std::vector<std::size_t> unmadeFolders_;              // indexes into failures_
    std::map<std::size_t, std::set<Path>> filesInside_;   // per unmade folder, the files that could not go
};

}  // namespace tandemir
