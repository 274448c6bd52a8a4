// Central finite differences, the reference every AD derivative test compares against.
//
//   double slope = central_difference([](double x) { return x * x; }, 3.0);   // about 6
#pragma once

#include <cmath>
#include <vector>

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

// Central differences of a vector-valued function, extrapolated from the steps h and h/2
// (Richardson): the error is of order h^4, so a step large enough to rise above an
// iterative solver's tolerance still gives about 1e-9 relative. f(x) is evaluated 4 times.
template <class F>
std::vector<double> central_difference_of_vector(F f, double x, double relative_step = 1e-3) {
  const double h = relative_step * std::fmax(1.0, std::fabs(x));
  const std::vector<double> up = f(x + h);
  const std::vector<double> down = f(x - h);
  const std::vector<double> half_up = f(x + 0.5 * h);
  const std::vector<double> half_down = f(x - 0.5 * h);
  std::vector<double> slope(up.size());
  for (std::size_t i = 0; i < slope.size(); ++i) {
    const double wide = (up[i] - down[i]) / (2.0 * h);
    const double narrow = (half_up[i] - half_down[i]) / h;
    slope[i] = (4.0 * narrow - wide) / 3.0;
  }
  return slope;
}

}  // namespace corvane
