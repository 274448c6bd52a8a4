/*
 * Turns a stored or supplied index rate into a coupon amount and hands overnight calculations to
 * the shared compounding functions. Every amount ends in accrued_at_rate, which adds the spread.
 * overnight_rate needs conventions set beforehand and returns its result without storing it, so
 * the valuer passes it to set_fixing or amount_at_rate next. The fixing cell is the only member a
 * const call changes.
 */
#include "instruments/cashflows/floating_rate_coupon.hpp"

#include <utility>

#include "indices/rate_index_details.hpp"
#include "instruments/cashflows/internal/finite_checks.hpp"
#include "instruments/cashflows/internal/overnight_compounding.hpp"
#include "time/calendar.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

Calendar index_calendar(const MarketIndex& index) { return index.rate_index_details()->calendar(); }

CvError invalid_conventions() { return CvError::invalid_value("Invalid overnight coupon conventions or index"); }

bool lookback_in_range(const OvernightConventions& conventions) {
  return conventions.lookback_days >= 0 && conventions.lookback_days <= OvernightConventions::kMaxLookbackDays;
}

}  // namespace

// The day counter is read from the market_index_ member, because the parameter has already been
// moved from; this relies on market_index_ being declared before day_counter_ in the class.
template <Scalar T>
FloatingRateCoupon<T>::FloatingRateCoupon(MarketIndex market_index, Date accrual_start_date, Date accrual_end_date,
                                          Date payment_date, double notional, T spread)
    : market_index_(std::move(market_index)),
      notional_(notional),
      spread_(std::move(spread)),
      accrual_start_date_(accrual_start_date),
      accrual_end_date_(accrual_end_date),
      payment_date_(payment_date),
      day_counter_(rate_day_counter(market_index_)) {
  cashflows_internal::require_finite_notional(notional);
}

template <Scalar T>
void FloatingRateCoupon<T>::set_overnight_conventions(const OvernightConventions& conventions) {
  // Both checks finish before either member is assigned, so a rejected call leaves the earlier
  // conventions and calendar matched.
  if (!lookback_in_range(conventions)) throw invalid_conventions();
  const auto details = market_index_.rate_index_details();
  if (!details->is_in_arrears()) throw invalid_conventions();
  overnight_calendar_ = details->calendar();
  overnight_conventions_ = conventions;
}

template <Scalar T>
void FloatingRateCoupon<T>::set_fixing(const T& fixing) const {
  cashflows_internal::require_finite_fixing(value(fixing));
  fixing_.store(fixing);
}

template <Scalar T>
T FloatingRateCoupon<T>::stored_fixing() const {
  std::optional<T> fixing = fixing_.load();
  if (!fixing) throw CvError::invalid_value("Fixing not set");
  // load returned a copy, so moving out of it leaves the stored rate in place for later calls.
  return std::move(*fixing);
}

template <Scalar T>
T FloatingRateCoupon<T>::amount() const {
  return accrued_amount(accrual_start_date_, accrual_end_date_);
}

template <Scalar T>
T FloatingRateCoupon<T>::accrued_amount(Date from, Date to) const {
  return accrued_at_rate(stored_fixing(), from, to);
}

template <Scalar T>
T FloatingRateCoupon<T>::amount_at_rate(const T& rate) const {
  return accrued_at_rate(rate, accrual_start_date_, accrual_end_date_);
}

template <Scalar T>
T FloatingRateCoupon<T>::accrued_at_rate(const T& rate, Date from, Date to) const {
  // The plain factor stays off the tape: one node over the fixing and the spread.
  const double factor = day_counter_.year_fraction(from, to) * notional_;
  // A fixing of 0.03, a spread of 0.001, 90 days on Actual360 and a notional of 1,000,000 give
  // 0.031 × 250,000 = 7,750.
  return T((rate + spread_) * factor);
}

template <Scalar T>
std::vector<OvernightPeriod> FloatingRateCoupon<T>::overnight_periods(const OvernightConventions& conventions) const {
  if (!lookback_in_range(conventions)) throw invalid_conventions();
  // The conventions are the caller's and the coupon may have none of its own, so the calendar
  // comes from the index: overnight_calendar_ is filled only by set_overnight_conventions.
  const Calendar calendar = index_calendar(market_index_);
  return cashflows_internal::overnight_periods(overnight_accrual(calendar, conventions));
}

template <Scalar T>
std::vector<Date> FloatingRateCoupon<T>::overnight_fixing_dates(Date as_of) const {
  if (!overnight_conventions_) throw CvError::invalid_value("Not an overnight coupon");
  return cashflows_internal::overnight_fixing_dates(overnight_accrual(overnight_calendar_, *overnight_conventions_),
                                                    as_of);
}

template <Scalar T>
T FloatingRateCoupon<T>::overnight_rate(Date evaluation_date, const DiscountFunction<T>& discount_factor,
                                        const FixingLookup<T>& fixing_lookup) const {
  if (!overnight_conventions_) throw CvError::invalid_value("Not an overnight coupon");
  // The spread is passed although the result excludes it: when the conventions compound it in, it
  // is subtracted again after annualising, so accrued_at_rate adds it just once.
  return cashflows_internal::overnight_rate(overnight_accrual(overnight_calendar_, *overnight_conventions_), spread_,
                                            evaluation_date, discount_factor, fixing_lookup);
}

template <Scalar T>
std::optional<double> FloatingRateCoupon<T>::discount_ratio_accrual_fraction(
    Date evaluation_date, const FixingLookup<T>& fixing_lookup) const {
  if (!overnight_conventions_) return std::nullopt;
  return cashflows_internal::discount_ratio_accrual_fraction(
      overnight_accrual(overnight_calendar_, *overnight_conventions_), evaluation_date, fixing_lookup);
}

template <Scalar T>
cashflows_internal::OvernightAccrual FloatingRateCoupon<T>::overnight_accrual(
    const Calendar& calendar, const OvernightConventions& conventions) const {
  // Initialised by position: the start and end dates share a type, so swapping them would still
  // compile.
  return {market_index_, calendar, conventions, day_counter_, accrual_start_date_, accrual_end_date_};
}

template class FloatingRateCoupon<double>;
template class FloatingRateCoupon<Dual>;

}  // namespace corvane
