// Leg valuation by discounting: the present value of a position's legs on the calling
// thread's tape. Each leg is discounted on the curve its discount policy names (or, without
// a policy, on its own index or the single curve of its currency), converted into the
// collateral currency where the policy says so, and summed with the sign of its side.
//
//   Dual total = value_legs(swap.legs(), &csa_policy, state);  // recorded after the mark
#pragma once

#include <span>

#include "ad/dual.hpp"
#include "discounting/discount_policy.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/leg.hpp"
#include "pricers/cashflows/dcf_state.hpp"
#include "rates/interest_rates_term_structure.hpp"

namespace corvane {

// The index a leg is discounted on, and whether the policy chose it: only a policy's
// Collateral index converts the leg's amounts into the collateral currency.
struct LegDiscountIndex {
  MarketIndex index;
  bool from_policy;
};

// With a policy, its answer (its errors pass through). Without one, a floating leg is
// discounted on the single requested curve of its currency; any other leg on its discount
// index, else its forward index, else that single curve. NotFound / InvalidValue when the
// currency has no curve or several among the requested ones.
LegDiscountIndex leg_discount_index(const Leg<Dual>& leg, const DiscountPolicy* policy, const DCFState& state);

// Whether the flow was paid before the evaluation date. A settled flow is no part of the
// value: it asks for no fixing, and the curves, which start on the evaluation date, are not
// read at its date. An option-embedded cash flow, which this valuation refuses whatever its
// date, is never settled here.
bool is_settled(const CashflowType<Dual>& cashflow, Date evaluation_date);

// The overnight rate of a coupon, compounded or averaged from the market data's fixings
// of `index` and forwards of its curve `forward_curve`.
Dual overnight_fixing(const FloatingRateCoupon<Dual>& coupon, const InterestRatesTermStructure<Dual>& forward_curve,
                      const MarketIndex& index, const DCFState& state);

// Whether a floating coupon without overnight conventions on this (forward) index is
// paid as the index compounded over its period: the index fixes in arrears (an overnight
// rate), so the period's rate is not one fixing but the days' fixings compounded.
bool compounds_in_arrears(const FloatingRateCoupon<Dual>& coupon, const MarketIndex& index);

// The rate of such a coupon whose accrual began before the evaluation date: the growth of
// the index's fixings from the accrual start to the evaluation date (or to the accrual end
// when that came first), times the curve's growth DF(evaluation date) / DF(accrual end)
// over the rest, as one simple rate over the period on the coupon's day count. Projected
// from the start, the same coupon's rate is the curve's forward over the whole period:
// the two agree as the evaluation date passes the accrual start. The fixings are not
// market inputs; the projected part carries the curve's sensitivities.
Dual seasoned_compounded_rate(const FloatingRateCoupon<Dual>& coupon,
                              const InterestRatesTermStructure<Dual>& forward_curve, const MarketIndex& index,
                              const DCFState& state);

// The fixing of a coupon on a term index whose accrual began before the evaluation date: the
// index's fixing at the accrual start, from the market data. Without one, NotFound naming the
// coupon, the date and what to add (compounded_fixings.hpp), as a coupon on an overnight index
// names the fixings it lacks.
double past_term_fixing(const FloatingRateCoupon<Dual>& coupon, const MarketIndex& index, const DCFState& state);

// The signed sum of the legs' discounted cash flows still to be paid, recorded on the
// calling thread's tape from a zero leaf on. Every floating coupon not settled gets its
// fixing stored on the way (a past fixing, a projected forward, the compounded rate of a
// running period or the overnight rate). The first failure is thrown at once; recording,
// the tape and the coupons' fixings are the caller's to tidy.
Dual value_legs(std::span<const Leg<Dual>> legs, const DiscountPolicy* policy, const DCFState& state);

}  // namespace corvane
