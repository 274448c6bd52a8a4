/*
 * Finds the root of a falling function in two phases. The start pair is first widened until the
 * objective is non-negative at the lower end and non-positive at the upper; the bracket is then
 * halved, each midpoint replacing the end that shares its sign. Both phases work on lo, hi, f_lo
 * and f_hi, and an end must move together with its value, as the error text prints them in pairs
 * through plain_decimal.
 */
#include "pricers/fixedincome/bond_root.hpp"

#include <charconv>
#include <cmath>

#include "utils/cv_error.hpp"

namespace corvane {
namespace {

constexpr double kValueTolerance = 1e-12;
constexpr double kBracketTolerance = 1e-14;
constexpr double kHalfLargest = 8.988465674311579e307;
constexpr int kWideningRounds = 64;
constexpr int kBisections = 256;

CvError not_bracketed(double lo, double f_lo, double hi, double f_hi) {
  return CvError::solver("Could not bracket bond root: f(" + plain_decimal(lo) + ")=" + plain_decimal(f_lo) + ", f(" +
                         plain_decimal(hi) + ")=" + plain_decimal(f_hi));
}

}  // namespace

std::string plain_decimal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Fixed format without a precision: the fewest digits that read back to the value; 400
  // characters hold the longest such form of a double.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // to_chars writes no terminating zero, so the end pointer sets the length.
  return std::string(buffer, result.ptr);
}

double bond_root(const std::function<double(double)>& objective, BondRootBracket start) {
  double lo = start.lo;
  double hi = start.hi;
  double f_lo = objective(lo);
  double f_hi = objective(hi);
  const auto require_number = [&](double f) {
    if (std::isnan(f)) throw not_bracketed(lo, f_lo, hi, f_hi);
  };
  require_number(f_lo);
  require_number(f_hi);
  for (int round = 0; round < kWideningRounds; ++round) {
    if (f_hi <= 0.0 && f_lo >= 0.0) break;
    if (f_lo < 0.0) {
      // A start of -0.05 goes to -0.11, then -0.23, until the floor stops it.
      const double widened = std::fmax(std::fma(2.0, lo, -0.01), start.floor);
      if (std::fabs(widened - lo) < 0x1p-52) break;  // the floor is reached
      lo = widened;
      f_lo = objective(lo);
      require_number(f_lo);
    }
    if (f_hi > 0.0) {
      hi = std::fma(2.0, hi, 0.01);
      f_hi = objective(hi);
      require_number(f_hi);
    }
  }
  if (std::fabs(f_lo) < kValueTolerance) return lo;
  if (std::fabs(f_hi) < kValueTolerance) return hi;
  if (!(f_hi <= 0.0 && f_lo >= 0.0)) throw not_bracketed(lo, f_lo, hi, f_hi);
  for (int step = 0; step < kBisections; ++step) {
    // Ends this large are halved before they are added, as lo + hi could overflow to infinity.
    const double mid =
        (std::fabs(lo) > kHalfLargest || std::fabs(hi) > kHalfLargest) ? lo * 0.5 + hi * 0.5 : (lo + hi) * 0.5;
    const double f_mid = objective(mid);
    if (std::isnan(f_mid)) throw not_bracketed(lo, f_lo, hi, f_hi);
    if (std::fabs(f_mid) < kValueTolerance || std::fabs(hi - lo) < kBracketTolerance) return mid;
    // A positive midpoint lies below the root of a falling objective, so it becomes lo and f_lo >=
    // 0 >= f_hi still holds. A bracket 0.1 wide is under 1e-14 after 44 halvings.
    if (f_mid > 0.0) {
      lo = mid;
      f_lo = f_mid;
    } else {
      hi = mid;
      f_hi = f_mid;
    }
  }
  throw CvError::solver("Bond root solve did not converge after 256 iterations");
}

}  // namespace corvane
