// What the bootstrapping tests share: the date their trial curves and legs are built at.
//
//   make_trial_curve(times, candidate, MarketIndexKind::SOFR, kReference, Interpolator::LogLinear, DayCounter::Actual365);
#pragma once

#include "time/date.hpp"

namespace corvane {

inline const Date kReference(2025, 1, 15);

}  // namespace corvane
