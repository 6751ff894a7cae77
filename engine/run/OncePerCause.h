#pragma once
// A run meets one cause from several sides: pass 1 carries each game into game 1, pass 2 game 1 into
// the others, so one pair of files, one file where another game has a folder, or one file another
// program holds is met twice or more; and every file inside a folder that could not be made fails
// after it. What the run tells passes through here, and each cause reaches the front ends once.
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/fs/GameFolders.h"
#include "engine/link/LinkObserver.h"

namespace tandemir {

class OncePerCause final : public LinkObserver {
public:
    // `games`: the run's folders in the order it knows them, `slots` their slot numbers.
    OncePerCause(LinkObserver& next, const std::vector<Path>& games, const std::vector<int>& slots);

    // The linker call about to be made: pass 1 from `source` into game 1, or pass 2 from game 1.
    void startCall(std::size_t source, bool firstPass);

    void onCategoryStart(const Path& source, const ResourceCategory& category) override {
        next_.onCategoryStart(source, category);
    }
    void onAction(RunAction action, const Path& path, std::uint64_t size) override;
    void onReclaimed(std::uint64_t bytes) override { next_.onReclaimed(bytes); }
    void onSourceOf(const Path& target, const Path& source, bool downloaded) override {
        next_.onSourceOf(target, source, downloaded);
    }
    // Held back until finish(): a folder's failure learns how many files inside it could not go.
    void onFailure(const RunFailure& failure) override;

    // Once the work has ended: each failure held back goes on with its game, the other game of its
    // act, what stands in the way as `games` shows it now, and what it folds in.
    void finish(GameFolders& games);

private:
    struct Place {
        std::size_t game;
        Path below;  // the path below the game's folder, as the file system compares names
    };
    std::optional<Place> placeOf(GameFolders* games, const Path& path) const;

    LinkObserver& next_;
    const std::vector<Path>& games_;
    const std::vector<int>& slots_;
    std::size_t source_ = 0;
    bool firstPass_ = true;
    std::set<std::pair<std::size_t, Path>> keptPairs_;  // (the other game, the name below its folder)

    std::vector<RunFailure> failures_;
    std::set<std::pair<Path, int>> told_;                 // (path, code): one file, one cause
    std::vector<std::size_t> unmadeFolders_;              // indexes into failures_
    std::map<std::size_t, std::set<Path>> filesInside_;   // per unmade folder, the files that could not go
};

}  // namespace tandemir
