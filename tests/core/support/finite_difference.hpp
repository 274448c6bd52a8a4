// Central finite differences, the reference every AD derivative test compares against.
//
//   double slope = central_difference([](double x) { return x * x; }, 3.0);   // about 6
#pragma once

#include <cmath>

namespace corvane {

// (f(x + h) - f(x - h)) / 2h with a step scaled to x; accurate to about 1e-9 relative
// for smooth functions of moderate curvature.
template <class F>
double central_difference(F f, double x, double relative_step = 1e-6) {
  const double h = relative_step * std::fmax(1.0, std::fabs(x));
  return (f(x + h) - f(x - h)) / (2.0 * h);
}

// (f(x + h) - 2 f(x) + f(x - h)) / h^2.
template <class F>
double second_difference(F f, double x, double relative_step = 1e-4) {
  const double h = relative_step * std::fmax(1.0, std::fabs(x));
  return (f(x + h) - 2.0 * f(x) + f(x - h)) / (h * h);
}

}  // namespace corvane
