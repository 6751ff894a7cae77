/*
 * Defines the one text that completionMessage opens with.
 */
#include "engine/link/WorkFeedback.h"

namespace tandemir {

const char* const kDoneMessage = "Готово!";

}  // namespace tandemir
