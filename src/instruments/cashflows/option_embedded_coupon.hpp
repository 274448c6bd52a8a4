// OptionEmbeddedCoupon: a floating coupon whose rate is a payoff of its index fixing, such
// as a capped and floored coupon: it pays (payoff(fixing) + spread) × accrual fraction ×
// notional. The payoff carries the bounds net of the spread, so the all-in rate is
// max(min(fixing + spread, cap), floor).
//
//   OptionEmbeddedCoupon<double> c(collar, MarketIndex(MarketIndexKind::EURIBOR3m), 1e6, 0.0, start, end, pay);
//   c.set_fixing(0.05);  c.amount();
#pragma once

#include <optional>

#include "ad/scalar.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/payoff_ops.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

template <Scalar T>
class OptionEmbeddedCoupon {
 public:
  // No fixing. A notional that is not finite is CvError::InvalidValue "Coupon notional
  // must be finite, got {}"; the payoff is checked by CashflowType::validate_coupon.
  OptionEmbeddedCoupon(PayoffOps payoff, MarketIndex market_index, double notional, T spread,
                       Date accrual_start_date, Date accrual_end_date, Date payment_date);

  const std::optional<T>& fixing() const noexcept { return fixing_; }
  const PayoffOps& payoff() const noexcept { return payoff_; }
  const MarketIndex& market_index() const noexcept { return market_index_; }
  double notional() const noexcept { return notional_; }
  const T& spread() const noexcept { return spread_; }
  Date accrual_start_date() const noexcept { return accrual_start_date_; }
  Date accrual_end_date() const noexcept { return accrual_end_date_; }
  Date payment_date() const noexcept { return payment_date_; }

  // The raw index fixing, before the payoff; a plain field, so the caller needs exclusive
  // access. A fixing that is not finite is CvError::InvalidValue "Fixing must be finite,
  // got {}": a NaN would otherwise slip through the payoff's min/max and pay a bound.
  void set_fixing(const T& fixing);

  // accrued_amount over the accrual period.
  T amount() const;
  // (payoff(fixing) + spread) × (year fraction × notional), the year fraction under the
  // day counter of the index's rate conventions, the dates taken as given.
  // CvError::NotFound "Fixing not set" without a fixing; an index without rate
  // conventions fails with its own error.
  T accrued_amount(Date from, Date to) const;

 private:
  std::optional<T> fixing_;
  PayoffOps payoff_;
  MarketIndex market_index_;
  double notional_;
  T spread_;
  Date accrual_start_date_;
  Date accrual_end_date_;
  Date payment_date_;
  // Read from the index's conventions once; empty when the index has none.
  std::optional<DayCounter> day_counter_;
};

extern template class OptionEmbeddedCoupon<double>;
extern template class OptionEmbeddedCoupon<Dual>;

}  // namespace corvane
