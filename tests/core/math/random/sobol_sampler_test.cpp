/*
 * Checks Sobol points three ways: the unscrambled bits against known values, the scrambled samples
 * against the stratification that a seed must not destroy, and the limits of the address. Each
 * sample is asked for directly by index, dimension and seed, so the tests draw no stream that has
 * to be kept in order.
 */
#include "math/random/sobol_sampler.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// Exact, since a double holds all 32 bits, so the tests may compare with EXPECT_EQ: 0x80000000
// gives 0.5.
double fraction(std::uint32_t bits) { return bits * 0x1.0p-32; }

TEST(SobolSampler, TheBareSequenceStartsAsSobolsFirstTwoDimensions) {
  // Dimension 0 is the index with its bits reversed behind the binary point: 3 is 011, reversed
  // 110, which is 0.75.
  const std::vector<double> dim0 = {0, 0.5, 0.25, 0.75, 0.125, 0.625, 0.375, 0.875};
  const std::vector<double> dim1 = {0, 0.5, 0.75, 0.25, 0.625, 0.125, 0.375, 0.875};
  for (std::uint32_t n = 0; n < 8; ++n) {
    EXPECT_EQ(fraction(sobol_bits(n, 0)), dim0[n]) << n;
    EXPECT_EQ(fraction(sobol_bits(n, 1)), dim1[n]) << n;
  }
}

// For every dimension (and for a few under other seeds), each power-of-two prefix of the samples, up to
// all 2^16, puts one point in each interval of width 2^-k.
TEST(SobolSampler, EveryDimensionIsStratifiedForAnySeed) {
  std::vector<float> samples(kSobolMaxSamples);
  std::vector<char> seen;
  for (const std::uint32_t seed : {42u, 0u, 0xFFFFFFFFu}) {
    for (std::uint32_t dimension = 0; dimension < kSobolMaxDimensions; dimension += seed == 42u ? 1 : 51) {
      for (std::uint32_t i = 0; i < kSobolMaxSamples; ++i) samples[i] = sobol_sample(i, dimension, seed);
      for (int k = 0; k <= 16; ++k) {
        const std::uint32_t n = 1u << k;
        seen.assign(n, 0);
        std::uint32_t distinct = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
          ASSERT_GE(samples[i], 0.0f);
          ASSERT_LT(samples[i], 1.0f);
          // Scaling by a power of two is exact in float, so truncation finds the true interval:
          // 0.625 with n = 4 gives 2.5, interval 2. A sample of 1.0 would index past the end of
          // seen, hence the ASSERT before it.
          const auto stratum = static_cast<std::uint32_t>(samples[i] * static_cast<float>(n));
          distinct += seen[stratum] == 0;
          seen[stratum] = 1;
        }
        ASSERT_EQ(distinct, n) << "seed " << seed << " dimension " << dimension << " k " << k;
      }
    }
  }
}

// The 256 points must fill 256 boxes of equal area, one each, whether the boxes stand 1 x 256, 16
// x 16 or 256 x 1.
TEST(SobolSampler, TheFirstTwoDimensionsFormANetInEveryShape) {
  const int k = 8;
  for (const std::uint32_t seed : {3u, 99u}) {
    for (int a = 0; a <= k; ++a) {
      std::set<std::pair<std::uint32_t, std::uint32_t>> boxes;
      for (std::uint32_t i = 0; i < (1u << k); ++i) {
        const float x = sobol_sample(i, 0, seed), y = sobol_sample(i, 1, seed);
        boxes.insert({static_cast<std::uint32_t>(x * static_cast<float>(1u << a)),
                      static_cast<std::uint32_t>(y * static_cast<float>(1u << (k - a)))});
      }
      EXPECT_EQ(boxes.size(), std::size_t{1} << k) << "seed " << seed << " boxes 2^" << a << " x 2^" << (k - a);
    }
  }
}

TEST(SobolSampler, SeedsScrambleDifferentlyAndTheSameAddressRepeats) {
  int equal = 0;
  for (std::uint32_t i = 0; i < 64; ++i) {
    EXPECT_EQ(sobol_sample(i, 5, 11), sobol_sample(i, 5, 11));
    equal += sobol_sample(i, 5, 11) == sobol_sample(i, 5, 12);
  }
  // Two seeds may agree on a few points by chance, so equality is bounded rather than forbidden.
  EXPECT_LT(equal, 4);
}

TEST(SobolSampler, AddressesOutsideTheTableAreAnInternalFault) {
  EXPECT_NO_THROW(sobol_sample(kSobolMaxSamples - 1, kSobolMaxDimensions - 1, 0));
  EXPECT_THROW(sobol_sample(kSobolMaxSamples, 0, 0), InternalFault);
  EXPECT_THROW(sobol_sample(0, kSobolMaxDimensions, 0), InternalFault);
  EXPECT_THROW(sobol_bits(0, kSobolMaxDimensions), InternalFault);
}

}  // namespace
}  // namespace corvane
