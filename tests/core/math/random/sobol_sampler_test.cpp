#include "math/random/sobol_sampler.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

double fraction(std::uint32_t bits) { return bits * 0x1.0p-32; }

TEST(SobolSampler, TheBareSequenceStartsAsSobolsFirstTwoDimensions) {
  const std::vector<double> dim0 = {0, 0.5, 0.25, 0.75, 0.125, 0.625, 0.375, 0.875};
  const std::vector<double> dim1 = {0, 0.5, 0.75, 0.25, 0.625, 0.125, 0.375, 0.875};
  for (std::uint32_t n = 0; n < 8; ++n) {
    EXPECT_EQ(fraction(sobol_bits(n, 0)), dim0[n]) << n;
    EXPECT_EQ(fraction(sobol_bits(n, 1)), dim1[n]) << n;
  }
}

// Strata hit by the first 2^k samples of one dimension: all distinct when stratified.
std::size_t strata_hit(int k, std::uint32_t dimension, std::uint32_t seed) {
  std::set<std::uint32_t> strata;
  for (std::uint32_t i = 0; i < (1u << k); ++i) {
    const float u = sobol_sample(i, dimension, seed);
    EXPECT_GE(u, 0.0f);
    EXPECT_LT(u, 1.0f);
    strata.insert(static_cast<std::uint32_t>(u * static_cast<float>(1u << k)));
  }
  return strata.size();
}

TEST(SobolSampler, EveryDimensionIsStratifiedForAnySeed) {
  for (const std::uint32_t seed : {0u, 1u, 42u, 0xFFFFFFFFu}) {
    for (const std::uint32_t dimension : {0u, 1u, 2u, 7u, 100u, 254u, 255u}) {
      for (const int k : {1, 4, 8, 12}) {
        EXPECT_EQ(strata_hit(k, dimension, seed), std::size_t{1} << k)
            << "seed " << seed << " dimension " << dimension << " k " << k;
      }
    }
  }
}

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
