#pragma once
// Makes every resource file of one game folder present in other game folders as hard links.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FileSystem.h"
#include "RunCounts.h"

namespace tandemir {

struct ResourceCategory {
    const char* subfolder;  // relative to a game folder
    const char* mask;       // listing pattern at every level
    bool topLevelOnly;      // walked without descending into subfolders
};

constexpr std::array<ResourceCategory, 7> kResourceCategories{{
    {"cstrike\\gfx\\env", "*.*", false},
    {"cstrike\\maps", "*.*", false},
    {"cstrike\\models", "*.*", false},
    {"cstrike\\overviews", "*.*", false},
    {"cstrike\\sound", "*.*", false},
    {"cstrike\\sprites", "*.*", false},
    {"cstrike", "*.wad", true},
}};

// The walk holds one open listing per level: the category folder and 19 nested subfolders.
constexpr int kMaxWalkLevels = 20;

// A replacement is made under this name in the target's folder and then renamed over the target.
// Names with this prefix are never linked anywhere; a stray one left by a killed run is removed by
// the next walk that meets it.
constexpr std::string_view kTempPrefix = "~tandemir-tmp~";
bool isTempName(std::string_view name);

// Everything the engine tells besides progress: per-name actions, failures, and the step of each
// category (so the command-line tool can say which folder it is in). All have empty defaults.
class LinkObserver {
public:
    virtual ~LinkObserver() = default;
    virtual void onCategoryStart(const Path& source, const ResourceCategory& category) {
        (void)source; (void)category;
    }
    virtual void onAction(RunAction action, const Path& path, std::uint64_t size) {
        (void)action; (void)path; (void)size;
    }
    // Bytes freed: the size of a replaced file whose last name went away.
    virtual void onReclaimed(std::uint64_t bytes) { (void)bytes; }
    virtual void onFailure(const RunFailure& failure) { (void)failure; }
};

// Counts what a run did; what the command-line tool and the window summarise.
class StatsObserver : public LinkObserver {
public:
    void onAction(RunAction action, const Path& path, std::uint64_t size) override;
    void onReclaimed(std::uint64_t bytes) override;
    void onFailure(const RunFailure& failure) override;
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

private:
    std::vector<LinkObserver*> observers_;
};

struct LinkOptions {
    bool deleteZtmp = false;
};

// Walks the seven categories of `source` in table order and calls `stepProgress` once after each.
void LinkResources(FileSystem& fs, const Path& source, const std::vector<Path>& targets,
                   const LinkOptions& options, LinkObserver& observer,
                   const std::function<void()>& stepProgress);

}  // namespace tandemir
