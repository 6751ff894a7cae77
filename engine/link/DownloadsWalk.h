#pragma once
// What Steam's copy of the game keeps of what servers sent: "cstrike_downloads" beside "cstrike",
// with the same places inside (maps, sound, models…), read by the game only for names its cstrike
// lacks. A run asked to take it (LinkOptions::withDownloads) reads a game's downloads as part of
// that game's resources and links them into the other games' cstrike, and never changes them: no
// name is made, replaced, deleted or marked there, and a name there counts as present in its game.
#include <string>
#include <string_view>
#include <vector>

#include "engine/link/CategoryWalk.h"

namespace tandemir {

// "cstrike\maps" -> "cstrike_downloads\maps", "cstrike" -> "cstrike_downloads".
std::string downloadsPlaceOf(std::string_view subfolder);

// Whether `file`, a name in the cstrike of one of `games`, is held by that game's downloads as a
// plain file: then the game has it, and nothing is linked into its cstrike to shadow it.
bool heldInDownloads(GameFolders& fs, const std::vector<Path>& games, const Path& file);

// One category of `source`'s downloads into the targets' cstrike: each plain file whose name the
// source's own cstrike does not hold (the game reads that one first) is made present as a run makes
// a file present. Its ".ztmp" files (downloads not finished) and names in the program's reserved
// forms are left alone: nothing of the run's own is ever made there.
void walkDownloads(LinkContext& context, const Path& source, const std::vector<Path>& targets,
                   const ResourceCategory& category);

// Passes every call on, and before each Link and Replace action tells the file it came from: the
// same path below `sourceGame`'s `sourcePlace` ("cstrike" or "cstrike_downloads") as the target's
// below its game's cstrike.
class SourceTeller final : public LinkObserver {
public:
    SourceTeller(LinkObserver& next, const Path& sourceGame, const std::vector<Path>& targets, std::string sourcePlace)
        : next_(next), sourceGame_(sourceGame), targets_(targets), sourcePlace_(std::move(sourcePlace)) {}

    void onCategoryStart(const Path& source, const ResourceCategory& category) override {
        next_.onCategoryStart(source, category);
    }
    void onAction(RunAction action, const Path& path, std::uint64_t size) override;
    void onReclaimed(std::uint64_t bytes) override { next_.onReclaimed(bytes); }
    void onFailure(const RunFailure& failure) override { next_.onFailure(failure); }
    void onSourceOf(const Path& target, const Path& source, bool downloaded) override {
        next_.onSourceOf(target, source, downloaded);
    }

private:
    LinkObserver& next_;
    const Path& sourceGame_;
    const std::vector<Path>& targets_;
    std::string sourcePlace_;
};

}  // namespace tandemir
