#include "math/random/chacha_rng.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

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

std::uint64_t counter_of(const std::array<std::uint32_t, 16>& state) {
  return static_cast<std::uint64_t>(state[12]) | (static_cast<std::uint64_t>(state[13]) << 32);
}

// Blocks side by side, one per lane: word w of the blocks is one vector. Loops over lanes
// do not vectorise here (the compiler keeps the sixteen rows in memory and rotates word by
// word), so the lanes are a vector type of the compiler's. Four lanes lower to the SSE2 every
// x86-64 has; where the processor has AVX2, eight lanes run in its wider registers. All
// arithmetic is on 32-bit words modulo 2^32, so the words are those of the one-block
// function, bit for bit, whichever runs.
template <class Lanes>
[[gnu::always_inline]] inline void quarter_round(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
  a += b; d ^= a; d = (d << 16) | (d >> 16);
  c += d; b ^= c; b = (b << 12) | (b >> 20);
  a += b; d ^= a; d = (d << 8) | (d >> 24);
  c += d; b ^= c; b = (b << 7) | (b >> 25);
}

// Blocks counter .. counter + kLanes - 1 of the state's key and stream into out[0 .. 16 kLanes).
template <class Lanes, int kLanes>
[[gnu::always_inline]] inline void blocks_side_by_side(const std::array<std::uint32_t, 16>& state,
                                                       std::uint64_t counter, std::uint32_t* out) {
  Lanes in[16];
  for (int w = 0; w < 16; ++w) in[w] = Lanes{} + state[w];
  for (int l = 0; l < kLanes; ++l) {
    const std::uint64_t c = counter + static_cast<std::uint64_t>(l);
    in[12][l] = static_cast<std::uint32_t>(c);
    in[13][l] = static_cast<std::uint32_t>(c >> 32);
  }
  // Sixteen named rows rather than an array, so they live in registers across the rounds.
  Lanes x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3], x4 = in[4], x5 = in[5], x6 = in[6], x7 = in[7];
  Lanes x8 = in[8], x9 = in[9], x10 = in[10], x11 = in[11], x12 = in[12], x13 = in[13], x14 = in[14], x15 = in[15];
  for (int round = 0; round < 10; ++round) {
    quarter_round(x0, x4, x8, x12);
    quarter_round(x1, x5, x9, x13);
    quarter_round(x2, x6, x10, x14);
    quarter_round(x3, x7, x11, x15);
    quarter_round(x0, x5, x10, x15);
    quarter_round(x1, x6, x11, x12);
    quarter_round(x2, x7, x8, x13);
    quarter_round(x3, x4, x9, x14);
  }
  const Lanes x[16] = {x0 + in[0],   x1 + in[1],   x2 + in[2],   x3 + in[3],   x4 + in[4],   x5 + in[5],
                       x6 + in[6],   x7 + in[7],   x8 + in[8],   x9 + in[9],   x10 + in[10], x11 + in[11],
                       x12 + in[12], x13 + in[13], x14 + in[14], x15 + in[15]};
  for (int l = 0; l < kLanes; ++l) {
    for (int w = 0; w < 16; ++w) out[16 * l + w] = x[w][l];
  }
}

typedef std::uint32_t FourLanes __attribute__((vector_size(16)));
typedef std::uint32_t EightLanes __attribute__((vector_size(32)));

void four_blocks(const std::array<std::uint32_t, 16>& state, std::uint64_t counter, std::uint32_t* out) {
  blocks_side_by_side<FourLanes, 4>(state, counter, out);
}

[[gnu::target("avx2")]] void eight_blocks(const std::array<std::uint32_t, 16>& state, std::uint64_t counter,
                                           std::uint32_t* out) {
  blocks_side_by_side<EightLanes, 8>(state, counter, out);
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

void ChaChaRng::blocks(const std::array<std::uint32_t, 16>& state, std::span<std::uint32_t> out) {
  if (out.size() % 16 != 0) throw InternalFault("ChaChaRng::blocks needs whole blocks");
  // Asked once; which lanes run changes the speed, never the words.
  static const bool eight_lanes = __builtin_cpu_supports("avx2");
  std::uint64_t counter = counter_of(state);
  std::size_t i = 0;
  if (eight_lanes) {
    for (; out.size() - i >= 16 * 8; i += 16 * 8, counter += 8) eight_blocks(state, counter, &out[i]);
  }
  for (; out.size() - i >= 16 * 4; i += 16 * 4, counter += 4) four_blocks(state, counter, &out[i]);
  if (i == out.size()) return;
  std::uint32_t last[16 * 4];
  four_blocks(state, counter, last);
  std::copy_n(last, out.size() - i, &out[i]);
}

void ChaChaRng::refill() {
  blocks(state_, buffer_);
  advance_counter(kBufferedWords / 16);
  next_word_ = 0;
}

void ChaChaRng::advance_counter(std::uint64_t blocks) {
  // 2^64 blocks (2^70 bytes) never run out in practice; the counter wraps like any other.
  const std::uint64_t counter = counter_of(state_) + blocks;
  state_[12] = static_cast<std::uint32_t>(counter);
  state_[13] = static_cast<std::uint32_t>(counter >> 32);
}

std::uint32_t ChaChaRng::next_u32() {
  if (next_word_ == kBufferedWords) refill();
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

void ChaChaRng::fill(std::span<std::uint32_t> words) {
  std::size_t i = 0;
  for (; i < words.size() && next_word_ < kBufferedWords; ++i) words[i] = buffer_[next_word_++];
  const std::size_t whole = (words.size() - i) / kBufferedWords * kBufferedWords;
  if (whole > 0) {
    blocks(state_, words.subspan(i, whole));
    advance_counter(whole / 16);
    i += whole;
  }
  if (i == words.size()) return;
  refill();
  for (; i < words.size(); ++i) words[i] = buffer_[next_word_++];
}

}  // namespace corvane
