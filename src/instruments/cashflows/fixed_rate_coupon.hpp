// FixedRateCoupon: a coupon paying a fixed rate on a notional over its accrual period. The
// rate carries its RateDefinition, whose day counter measures the accrual; the coupon
// accrues simply whatever the rate's compounding.
//
//   FixedRateCoupon<double> c(InterestRate<double>(0.05, def), 1e6, start, end, pay);  // c.amount()
#pragma once

#include "ad/scalar.hpp"
#include "rate_conventions/interest_rate.hpp"
#include "time/date.hpp"

namespace corvane {

template <Scalar T>
class FixedRateCoupon {
 public:
  // The notional must be finite (CvError::InvalidValue "Coupon notional must be finite,
  // got {}"); the rate is finite by InterestRate's own check. Dates are not checked here:
  // CashflowType::for_period checks the period.
  FixedRateCoupon(InterestRate<T> rate, double notional, Date accrual_start_date, Date accrual_end_date,
                  Date payment_date);

  const InterestRate<T>& rate() const noexcept { return rate_; }
  double notional() const noexcept { return notional_; }
  Date accrual_start_date() const noexcept { return accrual_start_date_; }
  Date accrual_end_date() const noexcept { return accrual_end_date_; }
  Date payment_date() const noexcept { return payment_date_; }

  // rate × (year fraction × notional) over the accrual period; never fails.
  T amount() const;
  // The same over [from, to], the dates taken as given (not clipped to the period).
  T accrued_amount(Date from, Date to) const;

 private:
  InterestRate<T> rate_;
  double notional_;
  Date accrual_start_date_;
  Date accrual_end_date_;
  Date payment_date_;
};

extern template class FixedRateCoupon<double>;
extern template class FixedRateCoupon<Dual>;

}  // namespace corvane
