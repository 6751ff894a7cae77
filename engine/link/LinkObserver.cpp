#include "engine/link/LinkObserver.h"


namespace tandemir {

// A replacement swaps a name; the copy it gives up counts once its last name has gone. Pass 1 may
// swap a name of game 1 twice (game 2's copy, then game 3's), and game 2's copy goes only in pass 2.
void StatsObserver::onAction(RunAction action, const Path&, std::uint64_t) {
    if (action != RunAction::Replace) counts_.add(action);
}

void StatsObserver::onReclaimed(std::uint64_t bytes) {
    counts_.add(RunAction::Replace);
    counts_.bytesReclaimed += bytes;
}

void StatsObserver::onFailure(const RunFailure& failure) { counts_.addFailure(failure); }

void StatsObserver::onSourceOf(const Path&, const Path&, bool downloaded) {
    if (downloaded) ++counts_.linksFromDownloads;
}

void FanOutObserver::onCategoryStart(const Path& source, const ResourceCategory& category) {
    for (auto* o : observers_) o->onCategoryStart(source, category);
}
void FanOutObserver::onAction(RunAction action, const Path& path, std::uint64_t size) {
    for (auto* o : observers_) o->onAction(action, path, size);
}
void FanOutObserver::onReclaimed(std::uint64_t bytes) {
    for (auto* o : observers_) o->onReclaimed(bytes);
}
void FanOutObserver::onFailure(const RunFailure& failure) {
    for (auto* o : observers_) o->onFailure(failure);
}
void FanOutObserver::onSourceOf(const Path& target, const Path& source, bool downloaded) {
    for (auto* o : observers_) o->onSourceOf(target, source, downloaded);
}

}  // namespace tandemir
