#include <unistd.h>

#include "base/ProcessRights.h"

namespace tandemir {

bool runsAsAdministrator() { return ::geteuid() == 0; }

}  // namespace tandemir
