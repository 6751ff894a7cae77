#pragma once
// Makes every resource file of one game folder present in other game folders as hard links.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FileSystem.h"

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

enum class LinkAction {
    Link,            // missing target name linked to the source file
    Replace,         // same-named, same-sized separate file replaced by a link
    KeepOtherSize,   // same-named file of another size left alone
    DeleteZtmp,      // ".ztmp" file deleted from the source
    CreateFolder,    // target folder created on entering a source folder
    RemoveStray,     // temporary name left by an interrupted run removed
    SkipTooDeep,     // folder nested deeper than the walk can hold, not entered
};
const char* linkActionName(LinkAction action);

struct LinkFailure {
    FsOp op;
    Path path;
    int nativeError;
};

// Everything the engine tells besides progress: per-name actions, failures, and the step of each
// category (so the command-line tool can say which folder it is in). All have empty defaults.
class LinkObserver {
public:
    virtual ~LinkObserver() = default;
    virtual void onCategoryStart(const Path& source, const ResourceCategory& category) {
        (void)source; (void)category;
    }
    virtual void onAction(LinkAction action, const Path& path, std::uint64_t size) {
        (void)action; (void)path; (void)size;
    }
    // Bytes freed: the size of a replaced file whose last name went away.
    virtual void onReclaimed(std::uint64_t bytes) { (void)bytes; }
    virtual void onFailure(const LinkFailure& failure) { (void)failure; }
};

// Counts what a run did; what the command-line tool and the window summarise.
struct RunStats {
    std::uint64_t linksMade = 0;
    std::uint64_t filesReplaced = 0;
    std::uint64_t keptOtherSize = 0;
    std::uint64_t ztmpDeleted = 0;
    std::uint64_t foldersCreated = 0;
    std::uint64_t straysRemoved = 0;
    std::uint64_t foldersTooDeep = 0;
    std::uint64_t bytesReclaimed = 0;
    std::uint64_t failureCount = 0;
    std::vector<LinkFailure> failures;  // the first kMaxKeptFailures of them
    static constexpr std::size_t kMaxKeptFailures = 100;
};

class StatsObserver : public LinkObserver {
public:
    void onAction(LinkAction action, const Path& path, std::uint64_t size) override;
    void onReclaimed(std::uint64_t bytes) override;
    void onFailure(const LinkFailure& failure) override;
    const RunStats& stats() const { return stats_; }

private:
    RunStats stats_;
};

// Sends every call to several observers, in order.
class FanOutObserver : public LinkObserver {
public:
    explicit FanOutObserver(std::vector<LinkObserver*> observers) : observers_(std::move(observers)) {}
    void onCategoryStart(const Path& source, const ResourceCategory& category) override;
    void onAction(LinkAction action, const Path& path, std::uint64_t size) override;
    void onReclaimed(std::uint64_t bytes) override;
    void onFailure(const LinkFailure& failure) override;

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
