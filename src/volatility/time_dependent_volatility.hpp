// TimeDependentVolatility: a deterministic volatility as a function of time in years from
// the reference date, as the lognormal spot model's paths read it.
//
//   const double sigma = source.vol(0.75);
#pragma once

namespace corvane {

class TimeDependentVolatility {
 public:
  virtual ~TimeDependentVolatility() = default;
  virtual double vol(double t) const = 0;

 protected:
  TimeDependentVolatility() = default;
  TimeDependentVolatility(const TimeDependentVolatility&) = default;
  TimeDependentVolatility& operator=(const TimeDependentVolatility&) = default;
};

}  // namespace corvane
