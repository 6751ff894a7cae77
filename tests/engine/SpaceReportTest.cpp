// What the links save when some names of a file lie outside the folders given: each file counts on
// disk by the share of its names inside, and the shares add up exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/game/SpaceReport.h"
#include "support/TreeFixture.h"

namespace tandemir::testing {
namespace {

class ReportedShares : public ::testing::TestWithParam<Backend> {};

// A 1-byte file with 2 names, 1 of them in game A, and a 1-byte file with 4 names, 2 in A: half a
// byte and two quarters, 1 byte on disk. Rounding each share, or each number of names' sum, down
// made it 0 bytes on disk and 3 saved.
TEST_P(ReportedShares, AddUpExactlyAcrossFilesOfDifferentLinkCounts) {
    auto tree = Tree::make(GetParam());
    tree->add(std::vector<FileSpec>{
        {"A\\cstrike\\maps\\half.bsp", "h"},
        {"elsewhere\\half.bsp", "@A\\cstrike\\maps\\half.bsp"},
        {"A\\cstrike\\sound\\quarter.wav", "q"},
        {"A\\cstrike\\sound\\again.wav", "@A\\cstrike\\sound\\quarter.wav"},
        {"elsewhere\\quarter1.wav", "@A\\cstrike\\sound\\quarter.wav"},
        {"elsewhere\\quarter2.wav", "@A\\cstrike\\sound\\quarter.wav"},
    });
    NoProgress progress;
    LinkObserver quiet;
    const auto result = reportSpace(numbered({tree->at("A")}), tree->fs(), progress, quiet);
    ASSERT_EQ(result.outcome, SyncOutcome::Completed);
    EXPECT_EQ(result.report.apparentBytes, 3u);
    EXPECT_EQ(result.report.diskBytes, 1u);
    EXPECT_EQ(result.report.savedBytes(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Sides, ReportedShares, ::testing::ValuesIn(kAllBackends),
                         [](const auto& param) { return std::string(backendName(param.param)); });

// The counter alone, against the exact sum worked out as one fraction: random sets of files, each
// with some of its names counted, and the whole bytes of the sum of their shares.
TEST(OnceCounter, SumsSharesAsOneFraction) {
    struct File {
        std::uint64_t size;
        std::uint32_t names;   // all the file's names
        std::uint32_t inside;  // those counted
    };
    const std::vector<std::vector<File>> fixed = {
        {{1, 2, 1}, {1, 4, 2}},                 // the report's case: 1/2 + 2/4 = 1
        {{1, 3, 1}, {1, 3, 1}, {1, 3, 1}},      // three thirds of three files: 1
        {{1, 3, 2}, {1, 6, 2}},                 // 2/3 + 2/6 = 1
        {{7, 2, 1}, {5, 3, 2}, {1, 6, 1}},      // 7/2 + 10/3 + 1/6 = 7
        {{1, 2, 1}},                            // half a byte: 0
        {{1'000'003, 1024, 1023}, {1, 1024, 1}},  // 1 000 002 + 1021/1024 + 1/1024
    };
    auto exact = [](const std::vector<File>& files) {
        // Every share over one common denominator; small enough here for 64 bits.
        std::uint64_t denominator = 1;
        for (const File& f : files) denominator = std::lcm(denominator, std::uint64_t{f.names});
        std::uint64_t numerator = 0;
        for (const File& f : files) numerator += f.size * f.inside * (denominator / f.names);
        return numerator / denominator;
    };
    auto counted = [](const std::vector<File>& files) {
        OnceCounter counter;
        for (const File& f : files) {
            for (std::uint32_t i = 0; i < f.inside; ++i) counter.addName(f.size, f.names);
        }
        return counter.total();
    };
    for (const auto& files : fixed) EXPECT_EQ(counted(files), exact(files));

    // Every number of names from 2 to 1024 (NTFS's limit), half of each counted: their common
    // denominator has about 1 500 bits; the sum, 509.95 bytes, was worked out apart.
    OnceCounter manyCounts;
    for (std::uint32_t names = 2; names <= 1024; ++names) {
        for (std::uint32_t i = 0; i < names / 2; ++i) manyCounts.addName(1, names);
    }
    EXPECT_EQ(manyCounts.total(), 509u);

    std::mt19937 random(26);
    for (int round = 0; round < 200; ++round) {
        std::vector<File> files(1 + random() % 8);
        for (File& f : files) {
            f.size = 1 + random() % 3;
            f.names = static_cast<std::uint32_t>(1 + random() % 9);
            f.inside = static_cast<std::uint32_t>(1 + random() % f.names);
        }
        SCOPED_TRACE(round);
        EXPECT_EQ(counted(files), exact(files));
    }
}

}  // namespace
}  // namespace tandemir::testing
