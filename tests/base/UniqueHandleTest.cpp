#include "base/UniqueHandle.h"

#include <gtest/gtest.h>

#include <vector>

namespace tandemir {
namespace {

std::vector<int> freed;

struct RecordedTraits {
    using type = int;
    static constexpr type invalid() noexcept { return -1; }
    static void close(type handle) noexcept { freed.push_back(handle); }
};
using RecordedHandle = UniqueHandle<RecordedTraits>;

// A moved-from owner that still held its handle would free it a second time, and with it whatever
// the system had handed out under the same number since (a descriptor another thread just opened).
TEST(UniqueHandleTest, MovedFromOwnerFreesNothing) {
    freed.clear();
    {
        RecordedHandle first(3);
        RecordedHandle second(std::move(first));
        RecordedHandle third(4);
        third = std::move(second);  // frees 4, the one it held
        EXPECT_EQ(freed, std::vector<int>{4});
        EXPECT_FALSE(first);
        EXPECT_FALSE(second);
    }
    EXPECT_EQ(freed, (std::vector<int>{4, 3}));
}

}  // namespace
}  // namespace tandemir
