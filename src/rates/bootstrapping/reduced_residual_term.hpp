// ReducedResidualTerm: one cash-flow term of a swap residual reduced for repricing on the
// many trial curves of one solve, as reduce_residual_term (bootstrap_residuals.hpp) forms
// it and ReducedResidualTerms reprices it.
//
//   const std::optional<ReducedResidualTerm> term = reduce_residual_term(step, instrument, 3);
#pragma once

#include <cstddef>

#include "ad/scalar.hpp"
#include "time/date.hpp"

namespace corvane {

struct BootstrappedCurve;
template <Scalar T>
class FloatingRateCoupon;

// The discount factors the term reads and how its value follows from them, everything else
// about it worked out once. Its value is, to the bit, what residual_terms adds for it:
//   SignedAmount:  amount × DF(payment)
//   DiscountRatio: (amount × coupon->amount_at_rate(rate)) × DF(payment), where
//                  rate = discount_ratio_rate(DF_forward(start), DF_forward(end), accrual_fraction)
// with `amount` the leg's sign. The swap's residual is the sum over leg 0's terms plus that
// over leg 1's, each summed as leg_pv sums (fma of the amount and the factor, in order). A
// DiscountRatio term whose factors are not finite and positive, or whose rate is not
// finite, must be priced by residual_terms, which reports it.
struct ReducedResidualTerm {
  enum class Kind { SignedAmount, DiscountRatio };
  struct Read {
    const BootstrappedCurve* curve;
    Date date;
  };
  Kind kind = Kind::SignedAmount;
  std::size_t leg = 0;  // 0 or 1
  double amount = 0.0;
  Read payment{};
  Read start{};  // DiscountRatio only, as `end`
  Read end{};
  const FloatingRateCoupon<double>* coupon = nullptr;
  double accrual_fraction = 0.0;
};

}  // namespace corvane
