/*
 * Values a coupon on a payoff of an index fixing: construction caches the day counter, set_fixing
 * stores the raw fixing, and accrued_amount combines them, with amount as its full-period case. A
 * fixing must be set before either amount is asked for, and a later one replaces it.
 */
#include "instruments/cashflows/option_embedded_coupon.hpp"

#include <utility>

#include "indices/rate_index_details.hpp"
#include "instruments/cashflows/internal/finite_checks.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

template <Scalar T>
OptionEmbeddedCoupon<T>::OptionEmbeddedCoupon(PayoffOps payoff, MarketIndex market_index, double notional, T spread,
                                              Date accrual_start_date, Date accrual_end_date, Date payment_date)
    : payoff_(std::move(payoff)),
      market_index_(std::move(market_index)),
      notional_(notional),
      spread_(std::move(spread)),
      accrual_start_date_(accrual_start_date),
      accrual_end_date_(accrual_end_date),
      payment_date_(payment_date) {
  cashflows_internal::require_finite_notional(notional);
  // A coupon on an index that is no rate index still constructs; accrued_amount does the lookup
  // instead.
  if (market_index_.is_rate_index()) {
    day_counter_ = market_index_.rate_index_details()->rate_definition().day_counter();
  }
}

template <Scalar T>
void OptionEmbeddedCoupon<T>::set_fixing(const T& fixing) {
  // Checked before the assignment, so a refused fixing leaves the earlier one in place.
  cashflows_internal::require_finite_fixing(value(fixing));
  fixing_ = fixing;
}

template <Scalar T>
T OptionEmbeddedCoupon<T>::amount() const {
  return accrued_amount(accrual_start_date_, accrual_end_date_);
}

template <Scalar T>
T OptionEmbeddedCoupon<T>::accrued_amount(Date from, Date to) const {
  if (!fixing_) throw CvError::not_found("Fixing not set");
  // An index without rate conventions reports its own error here, as its day counter is
  // only needed now.
  const DayCounter day_counter = day_counter_ ? *day_counter_ : market_index_.rate_index_details()->rate_definition().day_counter();
  const double factor = day_counter.year_fraction(from, to) * notional_;
  const T rate = payoff_.eval(*fixing_);
  // The spread is added outside the payoff: payoff 0.03, spread 0.01 and factor 0.5 × 1e6 give
  // 20000.
  return T((rate + spread_) * factor);
}

template class OptionEmbeddedCoupon<double>;
template class OptionEmbeddedCoupon<Dual>;

}  // namespace corvane
