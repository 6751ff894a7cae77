#pragma once
// Running programs as a test says they are.
#include <vector>

#include "engine/fs/RunningPrograms.h"

namespace tandemir::testing {

class FixedPrograms final : public RunningPrograms {
public:
    std::vector<Path> programFiles() override {
        ++asked;
        return files;
    }
    std::vector<Path> files;
    int asked = 0;
};

}  // namespace tandemir::testing
