// F64Key: a double as an ordered map key, compared by the IEEE-754 total order of its bits:
// negative values before positive ones, -0 before +0, NaNs at the ends. Volatility nodes
// are keyed by smile key this way, so every double has one place in the order.
//
//   std::map<F64Key, Dual> smile;  smile.emplace(F64Key(0.01), vol);
#pragma once

#include <bit>
#include <compare>
#include <cstdint>

namespace corvane {

class F64Key {
 public:
  constexpr explicit F64Key(double value) : value_(value) {}
  constexpr double value() const { return value_; }

  friend constexpr bool operator==(F64Key a, F64Key b) { return a.ordinal() == b.ordinal(); }
  friend constexpr std::strong_ordering operator<=>(F64Key a, F64Key b) { return a.ordinal() <=> b.ordinal(); }

 private:
  // Flipping every bit but the sign of a negative pattern makes signed comparison of the
  // patterns the total order.
  constexpr std::int64_t ordinal() const {
    const auto bits = std::bit_cast<std::int64_t>(value_);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  }
  double value_;
};

}  // namespace corvane
