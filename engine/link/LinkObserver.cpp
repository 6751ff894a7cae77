#include "engine/link/LinkObserver.h"

#include "engine/link/NameRules.h"

namespace tandemir {

void TemporaryNamesLeft::onFailure(const RunFailure& failure) {
    const std::string_view name = std::string_view(failure.path).substr(failure.path.find_last_of('\\') + 1);
    if (failure.op == FsOp::Delete && isTempName(name)) {
        held_.push_back(failure);
        return;
    }
    inner_.onFailure(failure);
}

void TemporaryNamesLeft::retry(FileSystem& fs) {
    for (RunFailure& failure : held_) {
        const FsStatus removed = fs.removeFile(failure.path);
        if (removed.ok() || removed.kind == FsStatus::Kind::NotFound) continue;
        failure.nativeError = removed.nativeError;
        inner_.onFailure(failure);
    }
    held_.clear();
}

void StatsObserver::onAction(RunAction action, const Path&, std::uint64_t) { counts_.add(action); }

void StatsObserver::onReclaimed(std::uint64_t bytes) { counts_.bytesReclaimed += bytes; }

void StatsObserver::onFailure(const RunFailure& failure) { counts_.addFailure(failure); }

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

}  // namespace tandemir
