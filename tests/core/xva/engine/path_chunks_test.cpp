/*
 * Checks how a path count is split into half-open ranges [first, second), first against exact
 * boundaries for small counts, then against general rules for counts up to the largest 64-bit
 * value. Together the rules make the ranges cover every path exactly once.
 */
#include "xva/engine/path_chunks.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace corvane {
namespace {

TEST(PathChunks, DependOnThePathCountAlone) {
  using Chunks = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  // No paths means no ranges, rather than one empty range.
  EXPECT_EQ(path_chunks(0), Chunks{});
  EXPECT_EQ(path_chunks(3), (Chunks{{0, 1}, {1, 2}, {2, 3}}));
  const Chunks thousand = path_chunks(1000);  // 42 paths down to 1
  ASSERT_EQ(thousand.size(), 102u);
  EXPECT_EQ(thousand.front(), (std::pair<std::uint64_t, std::uint64_t>{0, 42}));
  EXPECT_EQ(thousand[1], (std::pair<std::uint64_t, std::uint64_t>{42, 82}));
  EXPECT_EQ(thousand[78], (std::pair<std::uint64_t, std::uint64_t>{975, 977}));
  // From here each range holds one path: 79 ranges cover the first 977 paths and 23 single ones
  // the rest, which makes 102.
  EXPECT_EQ(thousand[79], (std::pair<std::uint64_t, std::uint64_t>{977, 978}));
  EXPECT_EQ(thousand.back(), (std::pair<std::uint64_t, std::uint64_t>{999, 1000}));
  // Past 1,024 paths the smallest range has two.
  const Chunks odd = path_chunks(1025);
  EXPECT_EQ(odd.back(), (std::pair<std::uint64_t, std::uint64_t>{1023, 1025}));
}

TEST(PathChunks, CoverThePathsInShrinkingRangesNeverMoreThanTheBound) {
  // The largest count catches arithmetic that wraps, such as adding to the count before dividing
  // in order to round up.
  for (const std::uint64_t n : {std::uint64_t{1}, std::uint64_t{127}, std::uint64_t{128}, std::uint64_t{129},
                                std::uint64_t{504}, std::uint64_t{4034}, std::uint64_t{100'000},
                                std::uint64_t{1'000'000'007}, std::numeric_limits<std::uint64_t>::max()}) {
    const auto chunks = path_chunks(n);
    // Stops the test here if the list is empty, since front and back below need an element.
    ASSERT_FALSE(chunks.empty()) << n;
    EXPECT_LE(chunks.size(), kPathPartitions) << n;
    EXPECT_EQ(chunks.front().first, 0u) << n;
    EXPECT_EQ(chunks.back().second, n) << n;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      ASSERT_LT(chunks[k].first, chunks[k].second) << n;
      if (k == 0) continue;
      EXPECT_EQ(chunks[k].first, chunks[k - 1].second) << n;
      // The last range may hold a remainder smaller than the smallest range's size.
      if (k + 1 < chunks.size()) {
        EXPECT_LE(chunks[k].second - chunks[k].first, chunks[k - 1].second - chunks[k - 1].first) << n;
      }
    }
  }
}

}  // namespace
}  // namespace corvane
