#pragma once
// Makes every resource file of one game folder present in other game folders as hard links.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// A replacement is made under a temporary name in the target's folder and then renamed over the
// target. The name is short and of one length, "~tandemir-" and 16 hex digits and "~", whatever the
// target is called, so a target of any length the volume allows can be replaced.
constexpr std::string_view kTempPrefix = "~tandemir-";
constexpr std::size_t kTempNameLength = kTempPrefix.size() + 16 + 1;
bool isTempName(std::string_view name);
// The current form, and the one earlier versions gave a name ("~tandemir-tmp~" and the target's
// name). Such a name is never linked anywhere; it is removed as a stray only when it is provably
// an extra name of a file that has another one.
bool isReservedName(std::string_view name);
// A fresh temporary name: unique within this process, and across processes by a random part.
std::string makeTempName();

// A name the walk may use: one that Windows could hold as one name. A name holding a separator, or
// "." or "..", would make a path lead somewhere else.
bool isSafeName(std::string_view name);

// What a same-named target is to a source file; the one rule for replacing.
enum class ReplaceDecision {
    Replace,         // a separate plain file of the same size
    KeepOtherSize,   // a plain file of another size: left alone
    AlreadyOneFile,  // already a name of the source file
    NotAFile,        // a folder or a link: never replaced
};
ReplaceDecision decideReplace(const FileIdentity& source, const FileIdentity& target);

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
    // Before a replacement, compare the two files' bytes and leave a file with other contents alone.
    bool verifyContent = false;
    // Once true, the walk stops before its next name and makes no further step; never inside the
    // replacement of one file. May be null.
    const std::atomic<bool>* stopRequest = nullptr;
};

// The linking of one run: what lasts from one source to the next is whether a link was made yet,
// and which folders were found in step.
class ResourceLinker {
public:
    ResourceLinker(FileSystem& fs, const LinkOptions& options, LinkObserver& observer)
        : fs_(fs), options_(options), observer_(observer) {}

    // Walks the seven categories of `source` in table order and calls `stepProgress` once after
    // each, unless the run has stopped.
    void link(const Path& source, const std::vector<Path>& targets, const std::function<void()>& stepProgress);

    // The first link of a run tells whether these folders can hold links to each other at all. When
    // it fails because they cannot (another device or mount, a file system without hard links), the
    // run stops there instead of failing every file.
    struct Stop {
        Path source;
        Path target;
        FsStatus why;
    };
    const std::optional<Stop>& stopped() const { return stop_; }
    bool stopRequested() const { return options_.stopRequest && options_.stopRequest->load(); }

    // Folders this run found in step, so that they need not be read again; see the walk.
    struct InStepMemory;

private:
    void walk(const Path& source, const std::vector<Path>& targets, const std::function<void()>& stepProgress);

    FileSystem& fs_;
    const LinkOptions options_;  // a copy: callers pass temporaries
    LinkObserver& observer_;
    bool linkTried_ = false;
    std::optional<Stop> stop_;
    std::shared_ptr<InStepMemory> inStep_;
};

// One call of the linker on its own, as a run makes it.
void LinkResources(FileSystem& fs, const Path& source, const std::vector<Path>& targets,
                   const LinkOptions& options, LinkObserver& observer,
                   const std::function<void()>& stepProgress);

}  // namespace tandemir
