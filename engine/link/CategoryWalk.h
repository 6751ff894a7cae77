#pragma once
// Walks one category of one source folder, depth first, and makes each file of it present in the
// targets' folders of the same place. Used by the linker only.
#include <vector>

#include "engine/link/ContentCompare.h"
#include "engine/link/InStepFileSystem.h"
#include "engine/link/LinkGate.h"
#include "engine/link/LinkObserver.h"
#include "engine/link/LinkOptions.h"
#include "engine/link/Replacement.h"
#include "engine/link/ResourceCategories.h"
#include "engine/link/WalkRules.h"

namespace tandemir {

// What lasts from one category's walk to the next within one linking.
struct LinkContext {
    InStepFileSystem& fs;
    LinkGate& gate;
    NamesLeft& left;
    WayRules& ways;
    const LinkOptions& options;
    LinkObserver& observer;
    // The comparisons of the whole linking, where one pair may be met again; null: none kept.
    ComparedPairs* compared = nullptr;
};

void walkCategory(LinkContext& context, const Path& source, const std::vector<Path>& targets,
                  const ResourceCategory& category);

}  // namespace tandemir
