#include "engine/run/OncePerCause.h"

#include <algorithm>
#include <tuple>

namespace tandemir {

OncePerCause::OncePerCause(LinkObserver& next, const std::vector<Path>& games, const std::vector<int>& slots)
    : next_(next), games_(games), slots_(slots) {}

void OncePerCause::startCall(std::size_t source, bool firstPass) {
    source_ = source;
    firstPass_ = firstPass;
}

std::optional<OncePerCause::Place> OncePerCause::placeOf(GameFolders* games, const Path& path) const {
    for (std::size_t g = 0; g < games_.size(); ++g) {
        if (!path.starts_with(games_[g] + "\\")) continue;
        Path below = path.substr(games_[g].size());
        if (games) below = games->nameKey(below);
        return Place{g, std::move(below)};
    }
    return std::nullopt;
}

// Two same-named files of other sizes, or of one size and other bytes, are one pair: pass 1 meets it
// from the other game's side, pass 2 from game 1's.
void OncePerCause::onAction(RunAction action, const Path& path, std::uint64_t size) {
    if (action == RunAction::KeepOtherSize || action == RunAction::KeepOtherContent) {
        if (const auto place = placeOf(nullptr, path)) {
            if (firstPass_) {
                keptPairs_.insert({source_, place->below});
            } else if (keptPairs_.contains({place->game, place->below})) {
                return;
            }
        }
    }
    next_.onAction(action, path, size);
}

void OncePerCause::onFailure(const RunFailure& failure) {
    // What fails inside a folder that could not be made fails for that folder's reason.
    for (std::size_t unmade : unmadeFolders_) {
        if (!failure.path.starts_with(failures_[unmade].path + "\\")) continue;
        if (failure.op != FsOp::CreateFolder) filesInside_[unmade].insert(failure.path);
        return;
    }
    // One file, one cause: a file another program holds fails as a source and again as a target.
    if (!told_.insert({failure.path, failure.nativeError}).second) return;
    RunFailure kept = failure;
    if (const auto place = placeOf(nullptr, failure.path)) {
        kept.slot = slots_[place->game];
        if (place->game != source_) kept.otherSlot = slots_[source_];
    }
    if (kept.op == FsOp::CreateFolder) unmadeFolders_.push_back(failures_.size());
    failures_.push_back(std::move(kept));
}

void OncePerCause::finish(GameFolders& games) {
    // A file in one game where the other has a folder fails in each direction: one conflict, told
    // from the side met first, naming the other, with the files the folder holds.
    std::map<std::tuple<int, int, Path>, std::size_t> conflicts;
    std::vector<bool> folded(failures_.size(), false);
    for (std::size_t i = 0; i < failures_.size(); ++i) {
        RunFailure& failure = failures_[i];
        if (const auto inside = filesInside_.find(i); inside != filesInside_.end()) {
            failure.filesInside = inside->second.size();
        }
        const bool wantedFile = failure.op == FsOp::Link;
        const bool wantedFolder = failure.op == FsOp::CreateFolder;
        if (wantedFile || wantedFolder) {
            const auto found = games.identify(failure.path);
            if (found && !found->isLink) {
                if (wantedFile && found->isDirectory) failure.obstacle = Obstacle::Folder;
                if (wantedFolder && !found->isDirectory) failure.obstacle = Obstacle::File;
            }
        }
        if (failure.obstacle == Obstacle::None || failure.otherSlot == 0) continue;
        const auto place = placeOf(&games, failure.path);
        if (!place) continue;
        const auto key = std::tuple{std::min(failure.slot, failure.otherSlot), std::max(failure.slot, failure.otherSlot),
                                    place->below};
        const auto [first, isFirst] = conflicts.try_emplace(key, i);
        if (isFirst) continue;
        failures_[first->second].filesInside += failure.filesInside;
        folded[i] = true;
    }
    for (std::size_t i = 0; i < failures_.size(); ++i) {
        if (!folded[i]) next_.onFailure(failures_[i]);
    }
    failures_.clear();
    told_.clear();
    unmadeFolders_.clear();
    filesInside_.clear();
}

}  // namespace tandemir
