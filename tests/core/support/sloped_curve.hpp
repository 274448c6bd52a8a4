// The discount curve the path generators and simulated paths are tested on: zero rate
// 2% + 0.1% t, continuously compounded, pillars every year for 40 years from 2025-01-15 on
// Actual/365. The forward curve slopes, so a short forward and the simple rate over [0, t]
// differ.
//
//   const DiscountTermStructure<double> curve = testing::sloped_curve();
//   const double f = testing::one_day_forward(curve, 2.0);
#pragma once

#include <cmath>
#include <vector>

#include "rates/discount_term_structure.hpp"

namespace corvane::testing {

inline DiscountTermStructure<double> sloped_curve() {
  const Date today(2025, 1, 15);
  std::vector<Date> dates;
  std::vector<double> factors;
  for (int year = 0; year <= 40; ++year) {
    const Date d = today.advance(year, TimeUnit::Years);
    const double t = DayCounter(DayCounter::Actual365).year_fraction(today, d);
    dates.push_back(d);
    factors.push_back(std::exp(-(0.02 + 0.001 * t) * t));
  }
  return DiscountTermStructure<double>(dates, factors, DayCounter::Actual365, Interpolator::LogLinear, true);
}

// The continuously compounded rate over the day after t, the Hull-White paths' short forward.
inline double one_day_forward(const DiscountTermStructure<double>& curve, double t) {
  const double h = 1.0 / 365.0;
  return -std::log(curve.discount_factor_from_time(t + h) / curve.discount_factor_from_time(t)) / h;
}

}  // namespace corvane::testing
