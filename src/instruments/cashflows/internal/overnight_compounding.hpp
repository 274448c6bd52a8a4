// The overnight rate of a floating coupon: its daily observation periods under lookback,
// lockout and observation shift, and the compounding or averaging of their daily rates,
// taken from stored fixings and from curve forwards. FloatingRateCoupon lends its terms
// for one call and adds the checks of its own state.
//
//   const OvernightAccrual accrual{index, calendar, conventions, DayCounter::Actual360, start, end};
//   T rate = overnight_rate(accrual, spread, evaluation_date, discount_factor, fixing_lookup);
#pragma once

#include <optional>
#include <vector>

#include "ad/scalar.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/floating_rate_coupon.hpp"
#include "instruments/cashflows/overnight_conventions.hpp"
#include "time/calendar.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane::cashflows_internal {

// The terms of one overnight coupon that its rate reads.
struct OvernightAccrual {
  const MarketIndex& index;
  const Calendar& calendar;
  const OvernightConventions& conventions;
  DayCounter day_counter;
  Date start;
  Date end;
};

// The daily observation periods of the accrual, in date order. An accrual longer than
// FloatingRateCoupon's kMaxOvernightAccrualDays is CvError::InvalidValue "Invalid
// overnight accrual period or lookback"; no period, or no more periods than the lockout,
// is CvError::InvalidValue "Overnight lockout must be shorter than the coupon". The
// caller has checked the lookback.
std::vector<OvernightPeriod> overnight_periods(const OvernightAccrual& accrual);

// The distinct observation dates on or before `as_of` whose fixings the rate needs,
// ascending; empty for a future accrual without lookback.
std::vector<Date> overnight_fixing_dates(const OvernightAccrual& accrual, Date as_of);

// The compounded or averaged rate of the accrual, without the spread (which enters only
// when the conventions compound it); see FloatingRateCoupon::overnight_rate.
template <Scalar T>
T overnight_rate(const OvernightAccrual& accrual, const T& spread, Date evaluation_date,
                 const DiscountFunction<T>& discount_factor, const FixingLookup<T>& fixing_lookup);

// The accrual fraction overnight_rate annualises over when it projects the rate as the
// ratio of the discount factors at the accrual's ends, or none when it compounds day by
// day (or the accrual is invalid, which overnight_rate reports).
template <Scalar T>
std::optional<double> discount_ratio_accrual_fraction(const OvernightAccrual& accrual, Date evaluation_date,
                                                      const FixingLookup<T>& fixing_lookup);

extern template std::optional<double> discount_ratio_accrual_fraction<double>(const OvernightAccrual&, Date,
                                                                              const FixingLookup<double>&);
extern template std::optional<double> discount_ratio_accrual_fraction<Dual>(const OvernightAccrual&, Date,
                                                                            const FixingLookup<Dual>&);
extern template double overnight_rate<double>(const OvernightAccrual&, const double&, Date,
                                              const DiscountFunction<double>&, const FixingLookup<double>&);
extern template Dual overnight_rate<Dual>(const OvernightAccrual&, const Dual&, Date,
                                          const DiscountFunction<Dual>&, const FixingLookup<Dual>&);

}  // namespace corvane::cashflows_internal
