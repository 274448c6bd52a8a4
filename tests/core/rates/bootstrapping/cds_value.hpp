// The value per unit notional of a CDS that starts today, priced from a survival curve and
// a discount curve independently of the credit stripper: premium (accrual × spread, on
// the average survival of each period) less protection ((1 - R) × the default
// probability of each period), both discounted at the period end.
#pragma once

#include "rates/interest_rates_term_structure.hpp"
#include "time/day_counter.hpp"
#include "time/period.hpp"
#include "time/schedule.hpp"

namespace corvane::testing {

inline double cds_value(const InterestRatesTermStructure<Dual>& survival_curve,
                        const InterestRatesTermStructure<double>& discount_curve, Date today, Period tenor,
                        double spread, double recovery, Frequency premium_frequency, DayCounter day_counter) {
  const Schedule schedule = MakeSchedule(today, today + tenor).with_frequency(premium_frequency).build();
  const auto& dates = schedule.dates();
  double value = 0.0;
  double previous = 1.0;
  for (std::size_t i = 1; i < dates.size(); ++i) {
    const double survival = survival_curve.discount_factor(dates[i]).value();
    const double df = discount_curve.discount_factor(dates[i]);
    value += day_counter.year_fraction(dates[i - 1], dates[i]) * spread * df * (previous + survival) / 2.0;
    value -= (1.0 - recovery) * df * (previous - survival);
    previous = survival;
  }
  return value;
}

}  // namespace corvane::testing
