#include "math/exp_divided_difference.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <type_traits>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

double plain(double x) { return x; }
double plain(const Fwd2& x) { return v_part(x); }
template <class N>
N one() {
  if constexpr (std::is_same_v<N, double>) {
    return 1.0;
  } else {
    return make_fwd2(1.0);
  }
}

// Points closer together than this are summed as a Taylor series about their midpoint,
// where every term is at most 0.5^j / j! of the sum's scale; farther apart, the recursion's
// quotient divides by at least this spread, so it loses no more than a digit or so.
constexpr double kTaylorSpread = 1.0;
// The series stops once the bound rho^j / j! of its next terms (rho the largest distance
// from the midpoint) is below this: the sum itself is at least e^-rho / n! > 0.6 / n!.
constexpr double kTaylorTail = 1e-18;
constexpr int kMaxTaylorTerms = 64;

template <class N>
class DividedDifference {
 public:
  DividedDifference(std::span<const N> points) : n_(points.size()) {
    // A handful of points: sorted by insertion, in place.
    for (std::size_t i = 0; i < n_; ++i) {
      std::size_t at = i;
      while (at > 0 && plain(points[i]) < plain(z_[at - 1])) {
        z_[at] = z_[at - 1];
        --at;
      }
      z_[at] = points[i];
    }
  }

  N value() const { return over(0, n_ - 1); }

 private:
  // exp[z_lo, ..., z_hi] of the sorted points: the first divided difference's recursion,
  // (exp[z_lo+1..z_hi] - exp[z_lo..z_hi-1]) / (z_hi - z_lo), once the points spread wide.
  N over(std::size_t lo, std::size_t hi) const {
    using std::exp;
    if (lo == hi) return exp(z_[lo]);
    if (plain(z_[hi]) - plain(z_[lo]) <= kTaylorSpread) return taylor(lo, hi);
    return (over(lo + 1, hi) - over(lo, hi - 1)) / (z_[hi] - z_[lo]);
  }

  // e^c sum_j h_j(y) / (j + m)!, y_i = z_i - c about the midpoint c, h_j the complete
  // homogeneous symmetric polynomial of degree j: the divided difference of each power of
  // the exponential's series about c.
  N taylor(std::size_t lo, std::size_t hi) const {
    using std::exp;
    const std::size_t m = hi - lo;
    const N centre = (z_[lo] + z_[hi]) * 0.5;
    std::array<N, kMaxExpDividedDifferencePoints> y{};
    std::array<N, kMaxExpDividedDifferencePoints> h{};
    double rho = 0.0;
    for (std::size_t i = 0; i <= m; ++i) {
      y[i] = z_[lo + i] - centre;
      h[i] = one<N>();
      rho = std::max(rho, std::fabs(plain(y[i])));
    }
    double inverse_factorial = 1.0;
    for (std::size_t k = 2; k <= m; ++k) inverse_factorial /= static_cast<double>(k);
    N sum = h[m] * inverse_factorial;
    double bound = 1.0;  // rho^j / j!
    for (int j = 1; j <= kMaxTaylorTerms; ++j) {
      bound *= rho / j;
      if (bound < kTaylorTail) break;
      // h_j(y_0..y_i) = h_j(y_0..y_i-1) + y_i h_j-1(y_0..y_i), in place from i = 0 up.
      h[0] = y[0] * h[0];
      for (std::size_t i = 1; i <= m; ++i) h[i] = h[i - 1] + y[i] * h[i];
      inverse_factorial /= static_cast<double>(static_cast<std::size_t>(j) + m);
      sum += h[m] * inverse_factorial;
    }
    return exp(centre) * sum;
  }

  std::array<N, kMaxExpDividedDifferencePoints> z_{};
  std::size_t n_;
};

template <class N>
N divided_difference(std::span<const N> points) {
  if (points.empty() || points.size() > kMaxExpDividedDifferencePoints) {
    throw InternalFault("exp_divided_difference takes 1 to " + std::to_string(kMaxExpDividedDifferencePoints) +
                        " points, got " + std::to_string(points.size()));
  }
  return DividedDifference<N>(points).value();
}

}  // namespace

double exp_divided_difference(std::span<const double> points) { return divided_difference(points); }

Fwd2 exp_divided_difference(std::span<const Fwd2> points) { return divided_difference(points); }

}  // namespace corvane
