#include "math/solvers/bisection.hpp"

#include <cmath>

#include "utils/number_text.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// Halving the sum overflows for ends beyond half the largest double; halve each end then.
double midpoint(double a, double b) {
  constexpr double kHalfMax = 8.988465674311579e307;
  if (std::fabs(a) <= kHalfMax && std::fabs(b) <= kHalfMax) return (a + b) * 0.5;
  return a * 0.5 + b * 0.5;
}

// A NaN objective value has no sign, so no bracket can be kept from it: the search
// stops with an error rather than drifting towards one end and reporting a "root".
double checked_value(const ContFunc<double>& objective, double x) {
  const double fx = objective.call(x);
  if (std::isnan(fx)) throw CvError::solver("Bisection objective is not a number at " + number_text(x));
  return fx;
}

}  // namespace

Bisection::Bisection(double lower, double upper, double tolerance, std::int64_t max_iterations)
    : lower_(lower), upper_(upper), tolerance_(tolerance), max_iterations_(max_iterations) {
  if (!std::isfinite(lower) || !std::isfinite(upper)) {
    throw CvError::invalid_value("Bisection bracket must be finite, got [" + number_text(lower) + ", " +
                                 number_text(upper) + "]");
  }
}

OptimizerSolution<double> Bisection::solve(const ContFunc<double>& objective) const {
  double fa = objective.call(lower_);
  const double fb = objective.call(upper_);
  // The sign bit decides, so an exact root +0 at one end counts as positive. A NaN end
  // has no sign and fails like a missing sign change.
  if (std::isnan(fa) || std::isnan(fb) || std::signbit(fa) == std::signbit(fb)) {
    throw CvError::solver("Bisection requires a sign change over the bracket.");
  }
  double a = lower_;
  double b = upper_;
  for (std::int64_t i = 0; i < max_iterations_; ++i) {
    const double m = midpoint(a, b);
    const double fm = checked_value(objective, m);
    if (tolerance_ > std::fabs(fm)) return {m, fm, std::nullopt, false};
    if (std::signbit(fm) == std::signbit(fa)) {
      a = m;
      fa = fm;
    } else {
      b = m;
    }
  }
  const double m = midpoint(a, b);
  const double fm = checked_value(objective, m);
  return {m, fm, std::nullopt, true};
}

}  // namespace corvane
