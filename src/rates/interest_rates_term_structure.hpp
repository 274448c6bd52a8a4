// InterestRatesTermStructure: the yield-curve interface every priced product reads,
// over plain numbers or Dual: discount factors and forward rates by date or by year
// fraction from the curve's reference date, measured with the curve's own day counter.
//
//   const double df = curve.discount_factor(Date(2026, 6, 30));
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "ad/scalar.hpp"
#include "rates/conventions/compounding.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

template <Scalar T>
class InterestRatesTermStructure {
 public:
  virtual ~InterestRatesTermStructure() = default;

  virtual Date reference_date() const = 0;
  virtual T discount_factor(Date date) const = 0;
  // The rate implied by P(start) / P(end) under `compounding` and `frequency`, its span
  // measured and its rate defined with the curve's day counter.
  virtual T forward_rate(Date start, Date end, Compounding compounding, Frequency frequency) const = 0;
  // The curve's (date, discount factor) nodes when it has them.
  virtual std::optional<std::vector<std::pair<Date, T>>> nodes() const = 0;
  virtual DayCounter day_counter() const = 0;
  virtual T discount_factor_from_time(double t) const = 0;
  // The simple forward rate between two year fractions.
  virtual T forward_rate_from_time(double t1, double t2) const = 0;

 protected:
  InterestRatesTermStructure() = default;
  InterestRatesTermStructure(const InterestRatesTermStructure&) = default;
  InterestRatesTermStructure& operator=(const InterestRatesTermStructure&) = default;
  InterestRatesTermStructure(InterestRatesTermStructure&&) = default;
  InterestRatesTermStructure& operator=(InterestRatesTermStructure&&) = default;
};

}  // namespace corvane
