#pragma once
// Walks one category of one source folder, depth first, and makes each file of it present in the
// targets' folders of the same place. Used by the linker only.
#include <vector>

#include "FileSystem.h"
#include "InStepFileSystem.h"
#include "LinkGate.h"
#include "LinkObserver.h"
#include "ResourceCategories.h"

namespace tandemir {

struct LinkOptions;

void walkCategory(InStepFileSystem& fs, LinkGate& gate, const Path& source, const std::vector<Path>& targets,
                  const ResourceCategory& category, const LinkOptions& options, LinkObserver& observer);

}  // namespace tandemir
