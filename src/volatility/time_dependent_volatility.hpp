// TimeDependentVolatility: a deterministic volatility as a function of time in years from
// the reference date, as the lognormal spot model's paths read it: the volatility in force
// at a time, and the variance it builds up over an interval, which a path's step takes
// whole so that a step across a change of volatility has the model's law.
//
//   const double sigma = source.vol(0.75);
//   const double variance = source.variance(0.5, 1.5);  // the integral of vol^2 over [0.5, 1.5]
#pragma once

namespace corvane {

class TimeDependentVolatility {
 public:
  virtual ~TimeDependentVolatility() = default;
  virtual double vol(double t) const = 0;
  // The integral of vol(u)^2 from s to t (negative when t < s).
  virtual double variance(double s, double t) const = 0;

 protected:
  TimeDependentVolatility() = default;
  TimeDependentVolatility(const TimeDependentVolatility&) = default;
  TimeDependentVolatility& operator=(const TimeDependentVolatility&) = default;
};

}  // namespace corvane
