/*
 * Links one source folder into its targets, a resource category at a time. The free functions open
 * the folders, build one linker, then call link and finish on it. The gate, the leftover names and
 * the compared pairs last across categories. A refusal found in the gate after a category becomes
 * stop_, which ends this link call and makes later ones return at once.
 */
#include "engine/link/ResourceLinker.h"

#include "engine/link/CategoryWalk.h"
#include "engine/link/DownloadsWalk.h"

namespace tandemir {

void ResourceLinker::link(const Path& source, const std::vector<Path>& targets,
                          const std::function<void()>& stepProgress) {
    for (const auto& category : kResourceCategories) {
        if (stop_ || stopRequested()) return;
        observer_.onCategoryStart(source, category);
        // With the downloads, every link tells where its file came from: cstrike, or the downloads.
        SourceTeller teller(observer_, source, targets, "cstrike");
        LinkContext context{fs_, gate_, left_, ways_, options_, options_.withDownloads ? teller : observer_,
                            &compared_};
        walkCategory(context, source, targets, category);
        if (options_.withDownloads && !gate_.refusal() && !stopRequested()) {
            LinkContext downloads{fs_, gate_, left_, ways_, options_, observer_};
            walkDownloads(downloads, source, targets, category);
        }
        if (const auto& refusal = gate_.refusal(); refusal && !stop_) {
            Path target;
            for (const auto& candidate : targets) {
                // The added backslash keeps a target "D:\cs" from matching a new name under
                // "D:\cs2"; with no match, target stays empty.
                if (refusal->newPath.starts_with(candidate + "\\")) target = candidate;
            }
            stop_ = Stop{source, target, refusal->why};
        }
        // Leaving here skips stepProgress, so the category in which the run stops is not counted.
        if (stop_ || stopRequested()) return;
        if (stepProgress) stepProgress();
    }
}

void LinkResources(FileSystem& fs, const Path& source, const std::vector<Path>& targets,
                   const LinkOptions& options, LinkObserver& observer,
                   const std::function<void()>& stepProgress) {
    std::vector<Path> roots{source};
    roots.insert(roots.end(), targets.begin(), targets.end());
    const std::unique_ptr<GameFolders> games = fs.openGameFolders(roots);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        // Root 0 is the source and root i is targets[i - 1]; one that did not open ends the call
        // before anything is linked.
        if (FsStatus opened = games->rootStatus(i); !opened.ok()) {
            observer.onFailure({FsOp::List, roots[i], opened.nativeError});
            return;
        }
    }
    LinkResources(*games, source, targets, options, observer, stepProgress);
}

void LinkResources(GameFolders& games, const Path& source, const std::vector<Path>& targets,
                   const LinkOptions& options, LinkObserver& observer, const std::function<void()>& stepProgress) {
    ResourceLinker linker(games, options, observer);
    linker.link(source, targets, stepProgress);
    // Reached after a stop too, so leftover names still get their last try.
    linker.finish();
}

}  // namespace tandemir
