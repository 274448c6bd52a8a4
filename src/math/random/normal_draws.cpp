#include "math/random/normal_draws.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace corvane {
namespace {

constexpr double kSmallestUniform = 2.220446049250313e-16;  // 2^-52: ln u1 stays finite
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Draws per batch: the words of 16 blocks, small enough to stay in the first-level cache.
constexpr std::size_t kBatch = 64;

// ChaChaRng::uniform on two words as one batch: the 53 high bits of the 64-bit number (first
// word low) over 2^53, scaled onto [low, high), kept below high when rounding reaches it.
// Every step is exact or rounds as the one-draw code does, so the results are its own.
// Converting a 64-bit integer to double has no SSE2 instruction; the number is split into
// halves that are placed in the mantissas of 2^52 and 2^84 and the offsets taken off, all
// exactly (53 bits fit), which vectorises.
inline double uniform_of(std::uint32_t low_word, std::uint32_t high_word, double low, double high, double below_high) {
  const std::uint64_t bits = ((static_cast<std::uint64_t>(high_word) << 32) | low_word) >> 11;
  const double low_half = std::bit_cast<double>(0x4330000000000000ull | (bits & 0xffffffffull)) - 0x1.0p52;
  const double high_half = std::bit_cast<double>(0x4530000000000000ull | (bits >> 32)) - 0x1.0p84;
  const double unit = (high_half + low_half) * 0x1.0p-53;
  const double draw = low + unit * (high - low);
  return draw < high ? draw : below_high;
}

void normal_batch(ChaChaRng& rng, std::span<double> draws) {
  std::uint32_t words[4 * kBatch];
  double radius[kBatch];
  double angle[kBatch];
  const std::size_t n = draws.size();
  rng.fill(std::span<std::uint32_t>(words, 4 * n));
  const double below_one = std::nextafter(1.0, kSmallestUniform);
  const double below_two_pi = std::nextafter(kTwoPi, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    radius[k] = uniform_of(words[4 * k], words[4 * k + 1], kSmallestUniform, 1.0, below_one);
    angle[k] = uniform_of(words[4 * k + 2], words[4 * k + 3], 0.0, kTwoPi, below_two_pi);
  }
  // The library's log and cos, one number at a time: a vector version would round differently
  // and change the stream.
  for (std::size_t k = 0; k < n; ++k) radius[k] = std::log(radius[k]);
  for (std::size_t k = 0; k < n; ++k) angle[k] = std::cos(angle[k]);
  for (std::size_t k = 0; k < n; ++k) draws[k] = std::sqrt(-2.0 * radius[k]) * angle[k];
}

}  // namespace

void NormalDraws::fill(std::span<double> draws) {
  for (std::size_t i = 0; i < draws.size(); i += kBatch) {
    normal_batch(rng_, draws.subspan(i, std::min(kBatch, draws.size() - i)));
  }
}

}  // namespace corvane
