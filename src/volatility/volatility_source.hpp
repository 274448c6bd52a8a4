// The volatility sources of time: one volatility for all times, or a piecewise-constant
// schedule, such as a Black term structure bootstrapped from option volatilities.
//
//   PiecewiseConstantVolatility sigma({{0.0, 0.20}, {1.0, 0.29}});  sigma.vol(1.5);  // 0.29
//   sigma.variance(0.5, 1.5);  // 0.2^2 * 0.5 + 0.29^2 * 0.5
#pragma once

#include <utility>
#include <vector>

#include "volatility/time_dependent_volatility.hpp"

namespace corvane {

class ConstantVolatility final : public TimeDependentVolatility {
 public:
  explicit ConstantVolatility(double volatility) : volatility_(volatility) {}
  double vol(double) const override { return volatility_; }
  double variance(double s, double t) const override { return volatility_ * volatility_ * (t - s); }

 private:
  double volatility_;
};

class PiecewiseConstantVolatility final : public TimeDependentVolatility {
 public:
  // (time, volatility) entries; each applies from its time to the next one's, the first
  // also before its time, the last without end. InvalidValue "PiecewiseConstantVolatility:
  // schedule cannot be empty" or "PiecewiseConstantVolatility: schedule times must be
  // strictly increasing".
  explicit PiecewiseConstantVolatility(std::vector<std::pair<double, double>> schedule);

  // The volatility of the last entry whose time is not after t (the first entry's before
  // it); a NaN t gives the last entry's.
  double vol(double t) const override;
  // Each entry's volatility squared times the part of [s, t] it is in force over (the
  // negative of variance(t, s) when t < s).
  double variance(double s, double t) const override;
  const std::vector<std::pair<double, double>>& schedule() const { return schedule_; }

 private:
  std::vector<std::pair<double, double>> schedule_;
};

}  // namespace corvane
