// A Monte Carlo figure over independent runs (seeds): its mean and the standard error of that
// mean from the runs' spread. Runs that draw antithetic Sobol points must be compared this
// way: one run's spread over its own paths is no measure of its error.
//
//   testing::SeedEstimate value;  for (seed ...) value.add(run(seed));
//   EXPECT_NEAR(value.mean(), closed_form, 3.0 * value.standard_error());
#pragma once

#include <cmath>
#include <vector>

namespace corvane::testing {

struct SeedEstimate {
  std::vector<double> runs;

  void add(double run) { runs.push_back(run); }
  double mean() const {
    double sum = 0.0;
    for (const double r : runs) sum += r;
    return sum / static_cast<double>(runs.size());
  }
  double standard_error() const {
    const double m = mean();
    double square = 0.0;
    for (const double r : runs) square += (r - m) * (r - m);
    const double n = static_cast<double>(runs.size());
    return std::sqrt(square / (n - 1.0) / n);
  }
  // How many standard errors the mean lies from `expected`.
  double z(double expected) const { return (mean() - expected) / standard_error(); }
};

}  // namespace corvane::testing
