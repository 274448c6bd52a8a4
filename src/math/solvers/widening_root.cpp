#include "math/solvers/widening_root.hpp"

#include <cctype>
#include <cmath>
#include <string>

#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"

namespace corvane {
namespace {

constexpr double kValueTolerance = 1e-12;
constexpr double kBracketTolerance = 1e-14;
constexpr double kHalfLargest = 8.988465674311579e307;
constexpr int kWideningRounds = 64;
constexpr int kBisections = 256;  // steps of the solve after bracketing

CvError not_bracketed(std::string_view subject, double lo, double f_lo, double hi, double f_hi) {
  return CvError::solver("Could not bracket " + std::string(subject) + ": f(" + plain_number_text(lo) + ")=" +
                         plain_number_text(f_lo) + ", f(" + plain_number_text(hi) + ")=" + plain_number_text(f_hi));
}

}  // namespace

double widening_root(const std::function<double(double)>& objective, WideningBracket start, std::string_view subject) {
  double lo = start.lower;
  double hi = start.upper;
  double f_lo = objective(lo);
  double f_hi = objective(hi);
  const auto require_number = [&](double f) {
    if (std::isnan(f)) throw not_bracketed(subject, lo, f_lo, hi, f_hi);
  };
  require_number(f_lo);
  require_number(f_hi);
  for (int round = 0; round < kWideningRounds; ++round) {
    if (f_hi <= 0.0 && f_lo >= 0.0) break;
    if (f_lo < 0.0) {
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
  if (!(f_hi <= 0.0 && f_lo >= 0.0)) throw not_bracketed(subject, lo, f_lo, hi, f_hi);
  // Brent's method on the bracket: an inverse quadratic or secant step where it lands well
  // inside and shrinks the bracket fast enough, a halving otherwise. A valuation-based
  // objective is smooth in the spread, so a few interpolation steps replace the fifty-odd
  // halvings that 1e-14 would take. `b` is the best estimate, `c` the other end of the
  // bracket, `a` the previous `b`.
  double b = hi;
  double f_b = f_hi;
  double c = lo;
  double f_c = f_lo;
  double a = c;
  double f_a = f_c;
  double d = b - c;
  double e = d;
  for (int step = 0; step < kBisections; ++step) {
    if (std::fabs(f_c) < std::fabs(f_b)) {
      a = b;
      f_a = f_b;
      b = c;
      f_b = f_c;
      c = a;
      f_c = f_a;
    }
    const double half = (std::fabs(c) > kHalfLargest || std::fabs(b) > kHalfLargest) ? c * 0.5 - b * 0.5 : (c - b) * 0.5;
    // The bracket's width within 1e-14 ends it, as does a residual below 1e-12; the
    // resolution of b itself bounds how small a step can be.
    const double tolerance = 2.0 * 0x1p-52 * std::fabs(b) + 0.5 * kBracketTolerance;
    if (std::fabs(f_b) < kValueTolerance || std::fabs(half) <= tolerance) return b;
    double move = half;
    const bool finite = std::isfinite(f_a) && std::isfinite(f_b) && std::isfinite(f_c);
    if (finite && std::fabs(e) >= tolerance && std::fabs(f_a) > std::fabs(f_b)) {
      const double s = f_b / f_a;
      double p = 0.0;
      double q = 0.0;
      if (a == c) {
        p = 2.0 * half * s;
        q = 1.0 - s;
      } else {
        const double r_a = f_a / f_c;
        const double r_b = f_b / f_c;
        p = s * (2.0 * half * r_a * (r_a - r_b) - (b - a) * (r_b - 1.0));
        q = (r_a - 1.0) * (r_b - 1.0) * (s - 1.0);
      }
      if (p > 0.0) {
        q = -q;
      } else {
        p = -p;
      }
      if (std::isfinite(p) && std::isfinite(q) && 2.0 * p < std::fmin(3.0 * half * q - std::fabs(tolerance * q),
                                                                       std::fabs(e * q))) {
        e = d;
        d = p / q;
        move = d;
      } else {
        d = half;
        e = d;
      }
    } else {
      d = half;
      e = d;
    }
    a = b;
    f_a = f_b;
    b += std::fabs(move) > tolerance ? move : (half > 0.0 ? tolerance : -tolerance);
    f_b = objective(b);
    if (std::isnan(f_b)) {
      if (a < c) throw not_bracketed(subject, a, f_a, c, f_c);
      throw not_bracketed(subject, c, f_c, a, f_a);
    }
    // Keep the root between b and c.
    if ((f_b > 0.0) == (f_c > 0.0) && f_b != 0.0 && f_c != 0.0) {
      c = a;
      f_c = f_a;
      d = b - a;
      e = d;
    }
  }
  // The subject opens this message: "Bond root solve ...".
  std::string sentence(subject);
  if (!sentence.empty()) sentence.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence.front())));
  throw CvError::solver(sentence + " solve did not converge after " + std::to_string(kBisections) + " iterations");
}

}  // namespace corvane
