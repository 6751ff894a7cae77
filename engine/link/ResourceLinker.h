#pragma once
// Makes every resource file of one game folder present in other game folders as hard links.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/fs/GameFolders.h"
#include "engine/link/ContentCompare.h"
#include "engine/link/InStepFileSystem.h"
#include "engine/link/LinkGate.h"
#include "engine/link/LinkObserver.h"
#include "engine/link/LinkOptions.h"
#include "engine/link/Replacement.h"
#include "engine/link/ResourceCategories.h"
#include "engine/link/WalkRules.h"

namespace tandemir {

// The linking of one run: what lasts from one source to the next is whether a link was made yet,
// and which folders were found in step.
class ResourceLinker {
public:
    ResourceLinker(GameFolders& fs, const LinkOptions& options, LinkObserver& observer)
        : fs_(fs), options_(options), observer_(observer) {}
    ResourceLinker(const ResourceLinker&) = delete;
    ResourceLinker& operator=(const ResourceLinker&) = delete;
    // Once the run's work is done: temporary names that could not be removed when their act ended
    // get one more try; a name that stays is told as a failure.
    void finish() { left_.retry(fs_, observer_); }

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

private:
    // Every call of the run goes through it, so what it remembers of folders found in step is
    // forgotten whenever the run changes them.
    InStepFileSystem fs_;
    LinkGate gate_;
    const LinkOptions options_;  // a copy: callers pass temporaries
    LinkObserver& observer_;
    NamesLeft left_;
    WayRules ways_;
    ComparedPairs compared_;
    std::optional<Stop> stop_;
};

// One call of the linker on its own, as a run makes it: the source and the targets opened once, and
// everything done through them.
void LinkResources(FileSystem& fs, const Path& source, const std::vector<Path>& targets,
                   const LinkOptions& options, LinkObserver& observer,
                   const std::function<void()>& stepProgress);

// The same through game folders already open (a preview over them, say).
void LinkResources(GameFolders& games, const Path& source, const std::vector<Path>& targets,
                   const LinkOptions& options, LinkObserver& observer, const std::function<void()>& stepProgress);

}  // namespace tandemir
