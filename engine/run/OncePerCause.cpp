#include "engine/run/OncePerCause.h"

#include <algorithm>
#include <tuple>

namespace tandemir {

OncePerCause::OncePerCause(LinkObserver& next, const std::vector<Path>& games, const std::vector<int>& slots,
                           GameFolders& names, NameChanges* changes)
    : next_(next), games_(games), slots_(slots), names_(names), changes_(changes) {}

void OncePerCause::startCall(std::size_t source, bool firstPass) {
    if (firstPass_ && !firstPass) sendHeldChanges();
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

int OncePerCause::fromSlot(const Place& place) const {
    // Pass 1 acts on game 1's names with the source's files.
    if (firstPass_) return place.game == 0 ? slots_[source_] : 0;
    if (place.game == 0) return 0;
    // Pass 2 gives the others game 1's file: game 1's own, or the one pass 1 gave it.
    const auto origin = origins_.find(place.below);
    return origin != origins_.end() ? origin->second : slots_[0];
}

void OncePerCause::sendHeldChanges() {
    for (const NameChange& change : heldChanges_) changes_->onChange(change);
    heldChanges_.clear();
    heldAt_.clear();
}

// Two same-named files of other sizes, or of one size and other bytes, are one pair: pass 1 meets it
// from the other game's side, pass 2 from game 1's.
void OncePerCause::onAction(RunAction action, const Path& path, std::uint64_t size) {
    const bool givesFile = action == RunAction::Link || action == RunAction::Replace;
    const bool keepsPair = action == RunAction::KeepOtherSize || action == RunAction::KeepOtherContent;
    const auto place = givesFile || keepsPair ? placeOf(&names_, path) : std::nullopt;
    if (keepsPair && place) {
        if (firstPass_) {
            toldPairs_.insert({source_, place->below});
        } else if (toldPairs_.contains({place->game, place->below})) {
            return;
        }
    }
    const int from = place ? fromSlot(*place) : 0;
    if (action == RunAction::KeepOtherContent && keptPairs_.size() < RunCounts::kMaxKeptFailures) {
        keptPairs_.push_back({path, size, from});
    }
    const bool intoGame1 = firstPass_ && place && place->game == 0 && givesFile;
    if (intoGame1) origins_[place->below] = from;
    next_.onAction(action, path, size);
    if (!changes_) return;
    NameChange change{action, path, size, from, {}};
    if (givesFile && sourceOf_.first == path) change.source = sourceOf_.second;
    sourceOf_ = {};
    if (!intoGame1) {
        changes_->onChange(change);
        return;
    }
    // A name pass 1 gives a file twice is one line: what it was at first (missing, or a copy), and the
    // file it ends with.
    const auto [at, isNew] = heldAt_.try_emplace(place->below, heldChanges_.size());
    if (isNew) {
        heldChanges_.push_back(change);
        return;
    }
    heldChanges_[at->second].size = size;
    heldChanges_[at->second].fromSlot = from;
    heldChanges_[at->second].source = change.source;
}

void OncePerCause::onSourceOf(const Path& target, const Path& source, bool downloaded) {
    if (changes_) sourceOf_ = {target, source};
    next_.onSourceOf(target, source, downloaded);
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
    if (const auto place = placeOf(&names_, failure.path)) {
        kept.slot = slots_[place->game];
        if (place->game != source_) kept.otherSlot = slots_[source_];
        // A name another game's file was to take says whose.
        const bool givesFile = failure.op == FsOp::Link || failure.op == FsOp::Rename;
        if (place->game != source_ && givesFile) kept.fromSlot = fromSlot(*place);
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
    if (changes_) sendHeldChanges();
    failures_.clear();
    told_.clear();
    unmadeFolders_.clear();
    filesInside_.clear();
}

}  // namespace tandemir
