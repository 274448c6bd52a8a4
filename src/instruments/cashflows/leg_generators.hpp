// Leg cash-flow generators: turn a leg's period dates d_0 < ... < d_n and the notional
// of each period into its cash flows, appended to the leg's list: principal flows, and
// one fixed, floating or capped/floored coupon per period (period k accrues from d_k to
// d_k+1 and pays on p_k+1, the payment date of d_k+1; for most legs the two are one). The
// leg builder calls them once it has its schedule and its notional profile; amounts and
// notionals are plain numbers in both number types.
//
//   build_fixed_rate_coupons_from_notionals(flows, dates, dates, {100.0, 100.0}, rate);  // two coupons
#pragma once

#include <optional>
#include <vector>

#include "ad/scalar.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/cashflow_type.hpp"
#include "rate_conventions/interest_rate.hpp"
#include "time/date.hpp"

namespace corvane {

// One Disbursement (or Redemption when `is_disbursement` is false) of amounts[j] on
// dates[j] per pair, as many as the shorter list has; a non-finite amount fails with the
// cash flow's own error.
template <Scalar T>
void add_cashflows_to_vec(std::vector<CashflowType<T>>& cashflows, const std::vector<Date>& dates,
                          const std::vector<double>& amounts, bool is_disbursement);

// The coupon generators check, in this order, CvError::InvalidValue "Dates and payment
// dates must have the same length", "Dates and notionals must have the same length"
// (unless there is one more date than notionals), "Dates must have at least two elements"
// and "Coupon periods must have positive length, got {start} to {end}"; then each coupon
// is made and validated in period order, and the first coupon's failure ("Coupon rates and
// spreads must be finite", "Coupon notional must be finite, got {}", ...) ends the call.
// Coupons made before a failure stay appended.

// Fixed coupons, each with its own copy of `rate` (over Dual the copies share its tape
// variable), accruing under the rate's day counter.
template <Scalar T>
void build_fixed_rate_coupons_from_notionals(std::vector<CashflowType<T>>& cashflows, const std::vector<Date>& dates,
                                             const std::vector<Date>& payment_dates,
                                             const std::vector<double>& notionals, const InterestRate<T>& rate);

// Floating coupons on `forward_index` plus `spread` (over Dual every coupon shares the
// spread's tape variable).
template <Scalar T>
void build_floating_rate_coupons_from_notionals(std::vector<CashflowType<T>>& cashflows, const std::vector<Date>& dates,
                                                const std::vector<Date>& payment_dates,
                                                const std::vector<double>& notionals, const T& spread,
                                                const MarketIndex& forward_index);

// Capped and/or floored floating coupons. The strikes bound the index fixing L before the
// spread s is added: the rate paid is max(min(L, caplet), floorlet) + s, either bound
// absent when its strike is. With neither strike: CvError::InvalidValue "At least one of
// floorlet or caplet strike must be set for option-embedded coupons"; a floorlet above
// the caplet fails with "Coupon floor cannot exceed cap".
template <Scalar T>
void build_embedded_option_coupons_from_notionals(std::vector<CashflowType<T>>& cashflows,
                                                  const std::vector<Date>& dates,
                                                  const std::vector<Date>& payment_dates,
                                                  const std::vector<double>& notionals, const T& spread,
                                                  std::optional<double> floorlet_strike,
                                                  std::optional<double> caplet_strike,
                                                  const MarketIndex& forward_index);

extern template void add_cashflows_to_vec<double>(std::vector<CashflowType<double>>&, const std::vector<Date>&,
                                                  const std::vector<double>&, bool);
extern template void add_cashflows_to_vec<Dual>(std::vector<CashflowType<Dual>>&, const std::vector<Date>&,
                                                const std::vector<double>&, bool);
extern template void build_fixed_rate_coupons_from_notionals<double>(std::vector<CashflowType<double>>&,
                                                                     const std::vector<Date>&, const std::vector<Date>&,
                                                                     const std::vector<double>&,
                                                                     const InterestRate<double>&);
extern template void build_fixed_rate_coupons_from_notionals<Dual>(std::vector<CashflowType<Dual>>&,
                                                                   const std::vector<Date>&, const std::vector<Date>&,
                                                                   const std::vector<double>&,
                                                                   const InterestRate<Dual>&);
extern template void build_floating_rate_coupons_from_notionals<double>(std::vector<CashflowType<double>>&,
                                                                        const std::vector<Date>&,
                                                                        const std::vector<Date>&,
                                                                        const std::vector<double>&, const double&,
                                                                        const MarketIndex&);
extern template void build_floating_rate_coupons_from_notionals<Dual>(std::vector<CashflowType<Dual>>&,
                                                                      const std::vector<Date>&,
                                                                      const std::vector<Date>&,
                                                                      const std::vector<double>&, const Dual&,
                                                                      const MarketIndex&);
extern template void build_embedded_option_coupons_from_notionals<double>(
    std::vector<CashflowType<double>>&, const std::vector<Date>&, const std::vector<Date>&,
    const std::vector<double>&, const double&, std::optional<double>, std::optional<double>, const MarketIndex&);
extern template void build_embedded_option_coupons_from_notionals<Dual>(
    std::vector<CashflowType<Dual>>&, const std::vector<Date>&, const std::vector<Date>&, const std::vector<double>&,
    const Dual&, std::optional<double>, std::optional<double>, const MarketIndex&);

}  // namespace corvane
