// OvernightConventions: how an overnight-index coupon turns the daily fixings of its
// accrual period into one rate: compounded or averaged, observed some business days
// earlier (lookback), frozen over the final days (lockout), weighted by the shifted or the
// accrual days, and with or without the spread inside the compounding.
//
//   OvernightConventions sofr{OvernightAveraging::Compound, 2, 0, true, false};  // 2-day shifted lookback
#pragma once

#include <cstdint>

#include "time/date.hpp"

namespace corvane {

// Compound (0): the daily rates are compounded; Simple (1): weighted arithmetic average.
enum class OvernightAveraging : std::uint8_t { Compound, Simple };

// Fields in the order of the overnight fields of an OIS quote identifier.
struct OvernightConventions {
  // Longest lookback accepted. Market lookbacks are a handful of business days; anything
  // near this bound is a data error, and every observation date of a coupon is walked
  // back by this many business days.
  static constexpr std::int32_t kMaxLookbackDays = 1000;

  OvernightAveraging averaging = OvernightAveraging::Compound;
  // Business days of the index calendar by which observation dates move back; 0 to
  // kMaxLookbackDays.
  std::int32_t lookback_days = 0;
  // The last lockout_days periods repeat the rate of the period just before them.
  std::uint64_t lockout_days = 0;
  // Weights from the moved observation periods instead of the accrual days.
  bool observation_shift = false;
  // The spread is compounded inside the daily product and taken out of the result.
  bool include_spread = false;

  // Compound, no lookback, no lockout, no shift, spread outside the compounding.
  bool is_standard() const {
    return averaging == OvernightAveraging::Compound && lookback_days == 0 && lockout_days == 0 &&
           !observation_shift && !include_spread;
  }

  friend bool operator==(const OvernightConventions&, const OvernightConventions&) = default;
};

// One daily period of an overnight coupon: the dates between which the daily rate is
// observed, and the year fraction with which it accrues.
struct OvernightPeriod {
  Date observation_start;
  Date observation_end;
  double weight = 0.0;

  friend bool operator==(const OvernightPeriod&, const OvernightPeriod&) = default;
};

}  // namespace corvane
