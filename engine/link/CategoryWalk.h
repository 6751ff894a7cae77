#pragma once
// Walks one category of one source folder, depth first, and makes each file of it present in the
// targets' folders of the same place. Used by the linker only.
#include <vector>

#include "engine/fs/FileSystem.h"
#include "engine/link/InStepFileSystem.h"
#include "engine/link/LinkGate.h"
#include "engine/link/LinkObserver.h"
#include "engine/link/ResourceCategories.h"

namespace tandemir {

struct LinkOptions;

void walkCategory(InStepFileSystem& fs, LinkGate& gate, const Path& source, const std::vector<Path>& targets,
                  const ResourceCategory& category, const LinkOptions& options, LinkObserver& observer);

}  // namespace tandemir
