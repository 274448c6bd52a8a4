#include "math/random/chacha_rng.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// The published ChaCha20 block test vector: key 00 01 .. 1f, block counter 1 and nonce
// 00:00:00:09:00:00:00:4a:00:00:00:00, laid out as the 16 input words.
TEST(ChaChaRng, BlockFunctionMatchesThePublishedVector) {
  const std::array<std::uint32_t, 16> input = {
      0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, 0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c,
      0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c, 0x00000001, 0x09000000, 0x4a000000, 0x00000000};
  const std::array<std::uint32_t, 16> expected = {
      0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033, 0x9aaa2204, 0x4e6cd4c3,
      0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9, 0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
  EXPECT_EQ(ChaChaRng::block(input), expected);
}

TEST(ChaChaRng, ASeedGivesOneStreamAndOtherSeedsOthers) {
  ChaChaRng a(42), b(42), c(43);
  std::vector<std::uint64_t> first, second, other;
  // 40 words cross a block boundary, so the counter is exercised.
  for (int i = 0; i < 40; ++i) {
    first.push_back(a.next_u64());
    second.push_back(b.next_u64());
    other.push_back(c.next_u64());
  }
  EXPECT_EQ(first, second);
  int equal = 0;
  for (int i = 0; i < 40; ++i) equal += first[i] == other[i];
  EXPECT_EQ(equal, 0);
}

TEST(ChaChaRng, UniformDrawsStayInTheirHalfOpenRangeWithTheRightMoments) {
  ChaChaRng rng(7);
  const int n = 200000;
  double sum = 0.0, sum_sq = 0.0;
  for (int i = 0; i < n; ++i) {
    const double u = rng.uniform(2.220446049250313e-16, 1.0);
    ASSERT_GE(u, 2.220446049250313e-16);
    ASSERT_LT(u, 1.0);
    sum += u;
    sum_sq += u * u;
  }
  const double mean = sum / n, variance = sum_sq / n - mean * mean;
  // Five standard errors of the mean (sd 1/sqrt(12)) and of the variance.
  EXPECT_NEAR(mean, 0.5, 5 * 0.2887 / std::sqrt(n));
  EXPECT_NEAR(variance, 1.0 / 12.0, 5 * 0.0745 / std::sqrt(n));
}

TEST(ChaChaRng, UniformNeverReachesTheUpperEndOfANarrowRange) {
  ChaChaRng rng(1);
  const double low = 1.0, high = std::nextafter(1.0, 2.0);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(rng.uniform(low, high), low);
}

TEST(ChaChaRng, UniformRefusesAnEmptyOrNonFiniteRange) {
  ChaChaRng rng(1);
  EXPECT_THROW(rng.uniform(1.0, 1.0), InternalFault);
  EXPECT_THROW(rng.uniform(0.0, INFINITY), InternalFault);
  EXPECT_THROW(rng.uniform(NAN, 1.0), InternalFault);
}

// Words taken in pieces of every size, some splitting a block and some spanning several
// four-block groups, are the word-by-word stream.
TEST(ChaChaRng, FillGivesTheWordByWordStreamWhateverThePieces) {
  ChaChaRng one_by_one(11), in_pieces(11);
  std::vector<std::uint32_t> expected, filled;
  for (const std::size_t n : {1u, 15u, 16u, 3u, 64u, 65u, 200u, 0u, 7u, 128u, 1u}) {
    std::vector<std::uint32_t> piece(n);
    in_pieces.fill(piece);
    filled.insert(filled.end(), piece.begin(), piece.end());
    for (std::size_t i = 0; i < n; ++i) expected.push_back(one_by_one.next_u32());
  }
  EXPECT_EQ(filled, expected);
  // And the two keep in step after it.
  EXPECT_EQ(in_pieces.next_u64(), one_by_one.next_u64());
}

// Several blocks at once are the one-block function at successive counters, the low word
// carrying into the high one. Thirteen blocks run eight side by side where the processor
// can, then four, then one more.
TEST(ChaChaRng, BlocksFollowTheCounterAcrossItsLowWord) {
  std::array<std::uint32_t, 16> state = {
      0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, 0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c,
      0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c, 0xfffffffd, 0x00000007, 0x4a000000, 0x00000009};
  std::vector<std::uint32_t> out(16 * 13);
  ChaChaRng::blocks(state, out);
  for (std::size_t b = 0; b < 13; ++b) {
    SCOPED_TRACE(b);
    std::array<std::uint32_t, 16> at = state;
    const std::uint64_t counter = (std::uint64_t{7} << 32 | 0xfffffffdu) + b;
    at[12] = static_cast<std::uint32_t>(counter);
    at[13] = static_cast<std::uint32_t>(counter >> 32);
    const std::array<std::uint32_t, 16> expected = ChaChaRng::block(at);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + 16 * b));
  }
  std::vector<std::uint32_t> partial(17);
  EXPECT_THROW(ChaChaRng::blocks(state, partial), InternalFault);
}

}  // namespace
}  // namespace corvane
