#include "math/random/normal_draws.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "math/random/chacha_rng.hpp"

namespace corvane {
namespace {

// The draws one at a time from the stream's uniforms: the sequence the simulations' stored
// results were made with.
std::vector<double> one_by_one(std::uint64_t seed, std::size_t n) {
  ChaChaRng rng(seed);
  std::vector<double> out;
  for (std::size_t k = 0; k < n; ++k) {
    const double u1 = rng.uniform(2.220446049250313e-16, 1.0);
    const double u2 = rng.uniform(0.0, 2.0 * std::numbers::pi);
    out.push_back(std::sqrt(-2.0 * std::log(u1)) * std::cos(u2));
  }
  return out;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Pieces shorter than a block, across the batch and the four-block buffer, and longer than
// both, in one stream.
TEST(NormalDraws, AreTheStreamsUniformsByBoxMullerBitForBitHoweverTheyAreSplit) {
  const struct {
    std::uint64_t seed;
    std::vector<std::size_t> pieces;
  } cases[] = {
      {42, {1000}},
      {42, {1, 2, 3, 5, 13, 16, 17, 63, 64, 65, 120, 250, 1}},
      {0, {120, 120, 120, 7, 300}},
      {~0ull, {3, 1024, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    std::size_t total = 0;
    for (const std::size_t n : c.pieces) total += n;
    NormalDraws normals(c.seed);
    std::vector<double> drawn;
    for (const std::size_t n : c.pieces) {
      std::vector<double> piece(n);
      normals.fill(piece);
      drawn.insert(drawn.end(), piece.begin(), piece.end());
    }
    EXPECT_TRUE(same_bits(drawn, one_by_one(c.seed, total)));
  }
}

TEST(NormalDraws, HaveTheMomentsOfAStandardNormal) {
  NormalDraws normals(7);
  std::vector<double> draws(400000);
  normals.fill(draws);
  double sum = 0.0, sum_sq = 0.0, below = 0.0;
  for (const double z : draws) {
    sum += z;
    sum_sq += z * z;
    below += z < -1.0;
  }
  const double n = static_cast<double>(draws.size());
  // Five standard errors: of the mean (1), of the variance (sqrt 2) and of P(Z < -1).
  EXPECT_NEAR(sum / n, 0.0, 5.0 / std::sqrt(n));
  EXPECT_NEAR(sum_sq / n, 1.0, 5.0 * std::sqrt(2.0 / n));
  const double p = 0.5 * std::erfc(1.0 / std::sqrt(2.0));
  EXPECT_NEAR(below / n, p, 5.0 * std::sqrt(p * (1 - p) / n));
}

}  // namespace
}  // namespace corvane
