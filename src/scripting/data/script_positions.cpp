#include "scripting/data/script_positions.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"

namespace corvane {
namespace {

// 2^64 and 2^63 exactly; a double at or beyond them has no 64-bit integer.
constexpr double kTwoTo64 = 18446744073709551616.0;
constexpr double kTwoTo63 = 9223372036854775808.0;

// A rounded position as the messages print it: the whole number (a positive one saturated
// to 64 bits, as indexes past the end always printed), else the number's own text
// ("-1e+20", "NaN", "inf").
std::string position_text(double r) {
  if (r >= 0.0 && r < kTwoTo64) return std::to_string(static_cast<std::uint64_t>(r));
  if (r >= kTwoTo64 && !std::isinf(r)) return std::to_string(std::numeric_limits<std::uint64_t>::max());
  if (r < 0.0 && r >= -kTwoTo63) return std::to_string(static_cast<std::int64_t>(r));
  return display_number_text(r);
}

}  // namespace

std::size_t array_position(double x, std::size_t length) {
  const double r = std::round(x);
  // Written so that NaN fails it: -0.4 rounds to -0 and picks element 0, as 0.4 does.
  if (r >= 0.0 && r < static_cast<double>(length)) return static_cast<std::size_t>(r);
  throw CvError::evaluation("Array index " + position_text(r) + " is out of bounds for " + std::to_string(length) +
                            " elements");
}

std::optional<std::uint64_t> checked_range_bound(double x) {
  const double r = std::round(x);
  if (!(r >= 0.0) || std::isinf(r)) return std::nullopt;
  if (r >= kTwoTo63) return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::uint64_t>(r);
}

std::uint64_t range_bound(double x) {
  if (const auto bound = checked_range_bound(x)) return *bound;
  throw CvError::evaluation("Range bound " + position_text(std::round(x)) +
                            " is out of bounds for a finite range counting from 0");
}

}  // namespace corvane
