// NormalDraws: standard normal draws from a seeded ChaCha stream by Box-Muller, the draws of
// the plain Monte Carlo simulations. Draw k is sqrt(-2 ln u1) cos(u2) of the stream's uniforms
// number 2k + 1 and 2k + 2 (u1 = uniform(2^-52, 1), so ln u1 stays finite; u2 =
// uniform(0, 2 pi)): the same numbers, bit for bit, as those uniform() calls of a ChaChaRng of
// the same seed, however the draws are split between calls.
//
//   NormalDraws normals(42);
//   normals.fill(draws);   // the next draws.size() normals
#pragma once

#include <cstdint>
#include <span>

#include "math/random/chacha_rng.hpp"

namespace corvane {

class NormalDraws {
 public:
  explicit NormalDraws(std::uint64_t seed) : rng_(seed) {}

  void fill(std::span<double> draws);

 private:
  ChaChaRng rng_;
};

}  // namespace corvane
