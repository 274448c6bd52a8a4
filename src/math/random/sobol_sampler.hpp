// sobol_sample: one coordinate of a scrambled Sobol point, addressed by sample index,
// dimension and seed, so a path's draws can be made alone, in any order, on any thread.
// The sample index is shuffled and each coordinate Owen-scrambled, both by hashing
// (nested uniform scrambling), so every seed gives a fresh randomised point set that keeps
// the Sobol stratification: the first 2^k samples of a dimension fall one in each interval
// [j / 2^k, (j + 1) / 2^k), and dimensions 0 and 1 together form a (0, k, 2)-net.
//
//   const float u = sobol_sample(path_index, dimension % 256, seed32);  // in [0, 1)
#pragma once

#include <cstdint>

namespace corvane {

inline constexpr std::uint32_t kSobolMaxSamples = 1u << 16;
inline constexpr std::uint32_t kSobolMaxDimensions = 256;

// A value in [0, 1) of single precision. Throws InternalFault for an index of 2^16 or more
// or a dimension of 256 or more: callers fold their addresses into that range.
float sobol_sample(std::uint32_t index, std::uint32_t dimension, std::uint32_t seed);

// The unscrambled Sobol point as 32 fraction bits (dimension 0 is the van der Corput
// sequence), for callers and tests that need the bare sequence. Same bounds as above.
std::uint32_t sobol_bits(std::uint32_t index, std::uint32_t dimension);

}  // namespace corvane
