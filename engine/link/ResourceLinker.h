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
#include "engine/link/InStepFileSystem.h"
#include "engine/link/LinkGate.h"
#include "engine/link/LinkObserver.h"
#include "engine/link/NameRules.h"
#include "engine/link/ResourceCategories.h"
#include "engine/link/RunCounts.h"
#include "engine/link/TargetRule.h"

namespace tandemir {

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
        : fs_(fs), gate_(fs_), options_(options), observer_(observer) {}
    ResourceLinker(const ResourceLinker&) = delete;
    ResourceLinker& operator=(const ResourceLinker&) = delete;
    // Once the run's work is done: temporary names that could not be removed when their act ended
    // get one more try; a name that stays is told as a failure.
    void finish() { observer_.retry(fs_); }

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
    TemporaryNamesLeft observer_;
    std::optional<Stop> stop_;
};

// One call of the linker on its own, as a run makes it.
void LinkResources(FileSystem& fs, const Path& source, const std::vector<Path>& targets,
                   const LinkOptions& options, LinkObserver& observer,
                   const std::function<void()>& stepProgress);

}  // namespace tandemir
