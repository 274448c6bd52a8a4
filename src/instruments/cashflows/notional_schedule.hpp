// Notional schedules: the notional each coupon period of a leg accrues on under its
// payment structure, and the principal repaid each period by an annuity (equal-payment)
// leg. Plain numbers throughout: notionals are terms, never AD variables.
//
//   notionals_vector(4, PaymentStructure::EqualRedemptions, 100.0);  // {100, 75, 50, 25}
#pragma once

#include <cstddef>
#include <vector>

#include "ad/scalar.hpp"
#include "instruments/cashflows/payment_structure.hpp"
#include "rate_conventions/interest_rate.hpp"
#include "time/date.hpp"

namespace corvane {

// No leg has more periods than a schedule has dates; a larger count is an input error and
// is refused before anything is allocated.
inline constexpr std::size_t kMaxNotionalPeriods = 1'000'000;

// The per-period notionals of `count` periods: Bullet `count` copies of the notional;
// EqualRedemptions N, N - N/count, ..., N/count (empty for a count of 0); Zero the one
// value [N] whatever the count; EqualPayments and Other an empty vector (their notionals
// follow from their principal flows). InvalidValue "Notional must be finite, got {}" and
// "Notional schedule of {count} periods exceeds the limit of 1000000".
std::vector<double> notionals_vector(std::size_t count, PaymentStructure structure, double notional);

// The redemptions of an annuity over the periods between consecutive `dates` (ascending):
// every period pays the same total P of interest and principal, where the interest of a
// period is the outstanding notional times (f_k - 1), f_k the rate's compound factor over
// the period's year fraction under the rate's day counter, and P = N / A with the annuity
// factor A = sum over k of prod over j <= k of 1 / f_j (each payment discounted over all
// the periods before it). The redemptions add up to the notional; the last one is what is
// still outstanding, so no principal is left over by rounding. Only the plain value of the
// rate is used: the redemptions carry no sensitivity to it. Fewer than two dates give an
// empty vector. InvalidValue "Notional must be finite, got {}", "Coupon periods must have
// positive length, got {start} to {end}", and "Annuity factor must be positive and
// finite, got {}" when the compound factors make the annuity degenerate.
template <Scalar T>
std::vector<double> calculate_equal_payment_redemptions(double notional, const std::vector<Date>& dates,
                                                        const InterestRate<T>& rate);

// The outstanding notional after each redemption, starting with the notional itself:
// [N, N - R_1, N - R_1 - R_2, ...], one more value than redemptions. Period k of an
// equal-payment leg accrues on value k. InvalidValue "Notional must be finite, got {}".
std::vector<double> outstanding_notionals(double notional, const std::vector<double>& redemptions);

extern template std::vector<double> calculate_equal_payment_redemptions<double>(double, const std::vector<Date>&,
                                                                                const InterestRate<double>&);
extern template std::vector<double> calculate_equal_payment_redemptions<Dual>(double, const std::vector<Date>&,
                                                                              const InterestRate<Dual>&);

}  // namespace corvane
