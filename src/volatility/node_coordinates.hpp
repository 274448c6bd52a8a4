// Where a volatility quote sits on a surface or cube: its periods as year fractions and its
// strike as a smile key. Builders and calibrations place quotes by these rules alone, so a
// node is found again wherever it is looked up.
//
//   volatility_year_fraction(Period(6, TimeUnit::Months));  // 0.5
//   volatility_node_key(Strike::atm());                     // 0.0
#pragma once

#include "time/date.hpp"
#include "time/period.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

// Days / 365, weeks / 52, months / 12, years as they are: 12M and 1Y are both 1.0, while
// 7D (7/365) and 1W (1/52) differ.
double volatility_year_fraction(Period period);

// Absolute x and Relative x give x, Atm gives 0; -0 becomes +0 so that equal keys are one
// node. The smile type is not consulted: a key is a plain number.
double volatility_node_key(const Strike& strike);

// The expiry of a lookup by date: the period of (date - reference) days. InvalidValue
// "Unable to transform days into i32." when the count leaves 32 bits.
Period expiry_period_between(Date reference, Date date);

// The order of volatility node maps: length first, then unit (Days, Weeks, Months, Years),
// so 1Y comes before 6M. Labels and pillars follow it; interpolation does not.
struct PeriodNodeOrder {
  bool operator()(Period a, Period b) const {
    if (a.length() != b.length()) return a.length() < b.length();
    return a.units() < b.units();
  }
};

}  // namespace corvane
