// ChaChaRng: the seeded pseudo-random stream of the plain Monte Carlo simulations. The ChaCha20
// block function (64-bit block counter, 64-bit stream number) keyed from a 64-bit seed; one
// generator per simulation, never shared between threads.
//
//   ChaChaRng rng(42);
//   const double u = rng.uniform(0.0, 1.0);  // in [0, 1)
#pragma once

#include <array>
#include <cstdint>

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

  // The ChaCha20 block function on a full 16-word state: 20 rounds, then the input added back.
  static std::array<std::uint32_t, 16> block(const std::array<std::uint32_t, 16>& state);

 private:
  void refill();

  std::array<std::uint32_t, 16> state_{};
  std::array<std::uint32_t, 16> buffer_{};
  unsigned next_word_ = 16;  // index into buffer_; 16 means empty
};

}  // namespace corvane
