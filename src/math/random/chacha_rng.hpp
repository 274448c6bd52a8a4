// ChaChaRng: the seeded pseudo-random stream of the plain Monte Carlo simulations. The ChaCha20
// block function (64-bit block counter, 64-bit stream number) keyed from a 64-bit seed; one
// generator per simulation, never shared between threads.
//
//   ChaChaRng rng(42);
//   const double u = rng.uniform(0.0, 1.0);  // in [0, 1)
//   rng.fill(words);                          // the next words.size() words, in stream order
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace corvane {

class ChaChaRng {
 public:
  // The 256-bit key is the seed spread by SplitMix64 (four successive outputs), so nearby
  // seeds give unrelated streams; the counter and stream number start at 0.
  explicit ChaChaRng(std::uint64_t seed);

  std::uint32_t next_u32();
  // Two successive 32-bit words, the first as the low half.
  std::uint64_t next_u64();
  // A draw on [low, high): 53 random bits scaled onto the range, kept below `high` when
  // rounding would reach it. Throws InternalFault unless low < high, both finite.
  double uniform(double low, double high);
  // The next words of the stream, the same as words.size() calls of next_u32(); whole
  // groups of four blocks go straight into `words`.
  void fill(std::span<std::uint32_t> words);

  // The ChaCha20 block function on a full 16-word state: 20 rounds, then the input added back.
  static std::array<std::uint32_t, 16> block(const std::array<std::uint32_t, 16>& state);
  // The blocks of state's key and stream at the counters that follow from state's counter
  // (words 12-13, carried as one 64-bit number), block after block: out.size() / 16 of them.
  // out.size() must be a multiple of 16 (InternalFault otherwise).
  static void blocks(const std::array<std::uint32_t, 16>& state, std::span<std::uint32_t> out);

 private:
  // Four blocks at a time: the block function runs on four blocks at once.
  static constexpr unsigned kBufferedWords = 64;

  void refill();
  void advance_counter(std::uint64_t blocks);

  std::array<std::uint32_t, 16> state_{};  // counter at the first block not yet computed
  std::array<std::uint32_t, kBufferedWords> buffer_{};
  unsigned next_word_ = kBufferedWords;  // index into buffer_; kBufferedWords means empty
};

}  // namespace corvane
