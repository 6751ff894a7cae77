#pragma once
// Everything the engine tells besides progress: per-name actions, failures, and the step of each
// category (so the command-line tool can say which folder it is in).
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/link/ResourceCategories.h"
#include "engine/link/RunCounts.h"

namespace tandemir {

// All calls have empty defaults.
class LinkObserver {
public:
    virtual ~LinkObserver() = default;
    virtual void onCategoryStart(const Path& source, const ResourceCategory& category) {
        (void)source; (void)category;
    }
    virtual void onAction(RunAction action, const Path& path, std::uint64_t size) {
        (void)action; (void)path; (void)size;
    }
    // A copy given up: the replaced file's last name went away, and its size came back. Told after
    // the Replace action that took that name.
    virtual void onReclaimed(std::uint64_t bytes) { (void)bytes; }
    virtual void onFailure(const RunFailure& failure) { (void)failure; }
    // Where a run takes the games' downloads too: told just before each Link and Replace action, the
    // file the target's new name is a name of, and whether it lies in a game's cstrike_downloads.
    virtual void onSourceOf(const Path& target, const Path& source, bool downloaded) {
        (void)target; (void)source; (void)downloaded;
    }
};

// Counts what a run did; what the command-line tool and the window summarise. Replace counts the
// copies given up (onReclaimed), not the names swapped.
class StatsObserver : public LinkObserver {
public:
    void onAction(RunAction action, const Path& path, std::uint64_t size) override;
    void onReclaimed(std::uint64_t bytes) override;
    void onFailure(const RunFailure& failure) override;
    void onSourceOf(const Path& target, const Path& source, bool downloaded) override;
    const RunCounts& counts() const { return counts_; }

private:
    RunCounts counts_;
};

// Sends every call to several observers, in order.
class FanOutObserver : public LinkObserver {
public:
    explicit FanOutObserver(std::vector<LinkObserver*> observers) : observers_(std::move(observers)) {}
    void onCategoryStart(const Path& source, const ResourceCategory& category) override;
    void onAction(RunAction action, const Path& path, std::uint64_t size) override;
    void onReclaimed(std::uint64_t bytes) override;
    void onFailure(const RunFailure& failure) override;
    void onSourceOf(const Path& target, const Path& source, bool downloaded) override;

private:
    std::vector<LinkObserver*> observers_;
};

}  // namespace tandemir
