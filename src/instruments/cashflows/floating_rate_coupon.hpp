// FloatingRateCoupon: a coupon paying notional × (index rate + spread) × accrual fraction.
// The rate is not a term of the coupon: the valuer works it out (a fixing, a forward, or
// overnight_rate for an overnight coupon), stores it with set_fixing, then asks for the
// amount. With OvernightConventions set the coupon is an overnight coupon, whose rate
// compounds or averages the daily rates of its accrual period.
//
//   FloatingRateCoupon<double> c(MarketIndex(MarketIndexKind::EURIBOR3m), start, end, pay, 1e6, 0.001);
//   c.set_fixing(0.03);  c.amount();   // 1e6 × 0.031 × yf
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ad/scalar.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/internal/fixing_cell.hpp"
#include "instruments/cashflows/overnight_conventions.hpp"
#include "time/calendar.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

// The discount factor of the curve that projects the index, at a date; may throw CvError.
template <Scalar T>
using DiscountFunction = std::function<T(Date)>;
// A stored past fixing of an index at a date, or nothing. A Dual caller makes each plain
// fixing a fresh number (a tape leaf while recording), so amounts carry their
// sensitivities to the fixings.
template <Scalar T>
using FixingLookup = std::function<std::optional<T>(const MarketIndex&, Date)>;

namespace cashflows_internal {
struct OvernightAccrual;
}  // namespace cashflows_internal

template <Scalar T>
class FloatingRateCoupon {
 public:
  // Longest accrual period an overnight coupon walks day by day (about 100 years), so a
  // date typo cannot make it allocate millions of daily periods.
  static constexpr std::int64_t kMaxOvernightAccrualDays = 36'600;

  // No overnight conventions and no fixing; the day counter is the one of the index's
  // rate definition, Actual360 for an index without rate conventions. A notional that is
  // not finite is CvError::InvalidValue "Coupon notional must be finite, got {}".
  FloatingRateCoupon(MarketIndex market_index, Date accrual_start_date, Date accrual_end_date, Date payment_date,
                     double notional, T spread);

  const std::optional<OvernightConventions>& overnight_conventions() const noexcept { return overnight_conventions_; }
  bool is_overnight() const noexcept { return overnight_conventions_.has_value(); }
  const MarketIndex& market_index() const noexcept { return market_index_; }
  double notional() const noexcept { return notional_; }
  const T& spread() const noexcept { return spread_; }
  Date accrual_start_date() const noexcept { return accrual_start_date_; }
  Date accrual_end_date() const noexcept { return accrual_end_date_; }
  Date payment_date() const noexcept { return payment_date_; }
  DayCounter day_counter() const noexcept { return day_counter_; }

  // Makes this an overnight coupon (replacing earlier conventions). A lookback outside
  // [0, OvernightConventions::kMaxLookbackDays] or an index that does not fix in arrears
  // is CvError::InvalidValue "Invalid overnight coupon conventions or index"; an index
  // without rate conventions fails with its own error. A failure changes nothing.
  void set_overnight_conventions(const OvernightConventions& conventions);

  // Stores the rate under the write lock; callable through a shared reference, as a
  // valuer does on a coupon inside a leg. A fixing that is not finite is
  // CvError::InvalidValue "Fixing must be finite, got {}" and is not stored.
  void set_fixing(const T& fixing) const;
  // A copy of the stored rate, taken under the read lock.
  std::optional<T> fixing() const { return fixing_.load(); }

  // (fixing + spread) × (year fraction × notional) over the accrual period;
  // CvError::InvalidValue "Fixing not set" before a rate is stored.
  T amount() const;
  // The same over [from, to], the dates taken as given.
  T accrued_amount(Date from, Date to) const;
  // What `amount` gives once `rate` is the stored fixing, without reading it back: a
  // valuer that has just stored the rate saves a second trip through the lock.
  T amount_at_rate(const T& rate) const;

  // The daily observation periods under the given conventions, in date order.
  std::vector<OvernightPeriod> overnight_periods(const OvernightConventions& conventions) const;
  // The distinct observation dates on or before `as_of` whose fixings the rate needs,
  // ascending; empty for a future coupon without lookback. CvError::InvalidValue "Not an
  // overnight coupon" on a term coupon.
  std::vector<Date> overnight_fixing_dates(Date as_of) const;
  // The compounded or averaged overnight rate of the accrual period at evaluation date
  // `evaluation_date`: stored fixings for observation dates before it (required) and on
  // it (when present), forwards from `discount_factor` otherwise. The rate excludes the
  // spread; store it with set_fixing before taking the amount.
  T overnight_rate(Date evaluation_date, const DiscountFunction<T>& discount_factor,
                   const FixingLookup<T>& fixing_lookup) const;
  // When the overnight rate at `evaluation_date` is the ratio of the discount factors at
  // the accrual's ends (a coupon wholly projected under the standard terms, see
  // overnight_rate), the accrual fraction it is annualised over; none otherwise, and for a
  // term coupon. A valuer that projects the same coupon on many curves finds this once and
  // then needs only discount_ratio_rate. Fails as overnight_rate does on a stored fixing
  // that is not finite.
  std::optional<double> discount_ratio_accrual_fraction(Date evaluation_date,
                                                        const FixingLookup<T>& fixing_lookup) const;
  // That rate, (DF(start) / DF(end) - 1) / accrual fraction: the arithmetic overnight_rate
  // uses, so both give the same bits.
  static T discount_ratio_rate(const T& start_discount_factor, const T& end_discount_factor,
                               double accrual_fraction) {
    return T((start_discount_factor / end_discount_factor - 1.0) / accrual_fraction);
  }

 private:
  T stored_fixing() const;
  T accrued_at_rate(const T& rate, Date from, Date to) const;
  // The terms the overnight rate reads, on the given calendar and conventions.
  cashflows_internal::OvernightAccrual overnight_accrual(const Calendar& calendar,
                                                         const OvernightConventions& conventions) const;

  std::optional<OvernightConventions> overnight_conventions_;
  // The index's calendar, kept with the conventions: an overnight rate needs it on every
  // valuation, and the index builds its conventions afresh on each request.
  Calendar overnight_calendar_;
  MarketIndex market_index_;
  double notional_;
  T spread_;
  // The stored rate; see FixingCell.
  mutable cashflows_internal::FixingCell<T> fixing_;
  Date accrual_start_date_;
  Date accrual_end_date_;
  Date payment_date_;
  DayCounter day_counter_;
};

extern template class FloatingRateCoupon<double>;
extern template class FloatingRateCoupon<Dual>;

}  // namespace corvane
