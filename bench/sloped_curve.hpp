// The Hull-White benchmarks' curve: a zero rate rising from 3 % by 0.1 % a year, on
// Actual365 from 2025-01-15, priced in closed form so that only the model is timed.
#pragma once

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "rates/interest_rates_term_structure.hpp"

namespace corvane::bench {

class SlopedCurve final : public InterestRatesTermStructure<double> {
 public:
  Date reference_date() const override { return Date(2025, 1, 15); }
  DayCounter day_counter() const override { return DayCounter(DayCounter::Actual365); }
  std::optional<std::vector<std::pair<Date, double>>> nodes() const override { return std::nullopt; }

 private:
  double discount_factor_at_time(double t) const override { return std::exp(-(0.03 + 0.001 * t) * t); }
  std::optional<double> try_discount_factor_at_time(double t) const override { return discount_factor_at_time(t); }
};

}  // namespace corvane::bench
