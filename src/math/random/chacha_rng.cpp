#include "math/random/chacha_rng.hpp"

#include <bit>
#include <cmath>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

// "expand 32-byte k" as four little-endian words.
constexpr std::array<std::uint32_t, 4> kSigma = {0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};

std::uint64_t split_mix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline void quarter_round(std::array<std::uint32_t, 16>& x, int a, int b, int c, int d) {
  x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 16);
  x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 12);
  x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 8);
  x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 7);
}

}  // namespace

ChaChaRng::ChaChaRng(std::uint64_t seed) {
  for (int i = 0; i < 4; ++i) state_[i] = kSigma[i];
  std::uint64_t mix = seed;
  for (int i = 0; i < 4; ++i) {
    const std::uint64_t word = split_mix64(mix);
    state_[4 + 2 * i] = static_cast<std::uint32_t>(word);
    state_[5 + 2 * i] = static_cast<std::uint32_t>(word >> 32);
  }
  // Words 12-13: block counter; 14-15: stream number. All zero.
}

std::array<std::uint32_t, 16> ChaChaRng::block(const std::array<std::uint32_t, 16>& state) {
  std::array<std::uint32_t, 16> x = state;
  for (int round = 0; round < 10; ++round) {
    quarter_round(x, 0, 4, 8, 12);
    quarter_round(x, 1, 5, 9, 13);
    quarter_round(x, 2, 6, 10, 14);
    quarter_round(x, 3, 7, 11, 15);
    quarter_round(x, 0, 5, 10, 15);
    quarter_round(x, 1, 6, 11, 12);
    quarter_round(x, 2, 7, 8, 13);
    quarter_round(x, 3, 4, 9, 14);
  }
  for (int i = 0; i < 16; ++i) x[i] += state[i];
  return x;
}

void ChaChaRng::refill() {
  buffer_ = block(state_);
  // 2^64 blocks (2^70 bytes) never run out in practice; the counter wraps like any other.
  if (++state_[12] == 0) ++state_[13];
  next_word_ = 0;
}

std::uint32_t ChaChaRng::next_u32() {
  if (next_word_ == 16) refill();
  return buffer_[next_word_++];
}

std::uint64_t ChaChaRng::next_u64() {
  const std::uint64_t low = next_u32();
  const std::uint64_t high = next_u32();
  return low | (high << 32);
}

double ChaChaRng::uniform(double low, double high) {
  if (!(low < high) || !std::isfinite(low) || !std::isfinite(high)) {
    throw InternalFault("ChaChaRng::uniform needs finite low < high");
  }
  const double unit = static_cast<double>(next_u64() >> 11) * 0x1.0p-53;  // [0, 1)
  const double draw = low + unit * (high - low);
  return draw < high ? draw : std::nextafter(high, low);
}

}  // namespace corvane
