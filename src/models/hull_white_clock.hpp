// The Hull-White clock: the day counter on which a calibrated Hull-White (or LGM) model
// measures time, the times of its sigma schedule included. It is Actual/365 Fixed, the count
// on which the market annualises an option's time to expiry when it quotes volatilities, so
// that a calibrated sigma means the same whatever day counter the curve it was fitted to
// quotes its rates on. Every reader of a calibrated schedule measures time on it, and reads
// its curve on it through a ReclockedCurve.
//
//   const double expiry_time = kHullWhiteClock.year_fraction(reference_date, expiry_date);
#pragma once

#include "time/day_counter.hpp"

namespace corvane {

inline constexpr DayCounter kHullWhiteClock = DayCounter::Actual365;

}  // namespace corvane
