/*
 * Computes coupon amounts in one multiplication: the rate's own day counter turns two dates into a
 * year fraction, the notional scales it, and the full amount is the accrual between the stored
 * period dates.
 */
#include "instruments/cashflows/fixed_rate_coupon.hpp"

#include <utility>

#include "instruments/cashflows/internal/finite_checks.hpp"

namespace corvane {

template <Scalar T>
FixedRateCoupon<T>::FixedRateCoupon(InterestRate<T> rate, double notional, Date accrual_start_date,
                                    Date accrual_end_date, Date payment_date)
    : rate_(std::move(rate)),
      notional_(notional),
      accrual_start_date_(accrual_start_date),
      accrual_end_date_(accrual_end_date),
      payment_date_(payment_date) {
  cashflows_internal::require_finite_notional(notional);
}

template <Scalar T>
T FixedRateCoupon<T>::amount() const {
  return accrued_amount(accrual_start_date_, accrual_end_date_);
}

template <Scalar T>
T FixedRateCoupon<T>::accrued_amount(Date from, Date to) const {
  // The plain factor stays off the tape: one node over the rate.
  const double factor = rate_.rate_definition().day_counter().year_fraction(from, to) * notional_;
  return T(rate_.rate() * factor);
}

// The template bodies are defined in this source, so another scalar type needs an instantiation
// here as well.
template class FixedRateCoupon<double>;
template class FixedRateCoupon<Dual>;

}  // namespace corvane
