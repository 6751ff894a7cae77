#include "engine/link/ResourceLinker.h"

#include "engine/link/CategoryWalk.h"

namespace tandemir {

void ResourceLinker::link(const Path& source, const std::vector<Path>& targets,
                          const std::function<void()>& stepProgress) {
    for (const auto& category : kResourceCategories) {
        if (stop_ || stopRequested()) return;
        observer_.onCategoryStart(source, category);
        walkCategory(fs_, gate_, source, targets, category, options_, observer_);
        if (const auto& refusal = gate_.refusal(); refusal && !stop_) {
            Path target;
            for (const auto& candidate : targets) {
                if (refusal->newPath.starts_with(candidate + "\\")) target = candidate;
            }
            stop_ = Stop{source, target, refusal->why};
        }
        if (stop_ || stopRequested()) return;
        if (stepProgress) stepProgress();
    }
}

void LinkResources(FileSystem& fs, const Path& source, const std::vector<Path>& targets,
                   const LinkOptions& options, LinkObserver& observer,
                   const std::function<void()>& stepProgress) {
    ResourceLinker linker(fs, options, observer);
    linker.link(source, targets, stepProgress);
    linker.finish();
}

}  // namespace tandemir
