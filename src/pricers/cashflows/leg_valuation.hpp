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

// The overnight rate of a coupon, compounded or averaged from the market data's fixings
// of `index` and forwards of its curve `forward_curve`.
Dual overnight_fixing(const FloatingRateCoupon<Dual>& coupon, const InterestRatesTermStructure<Dual>& forward_curve,
                      const MarketIndex& index, const DCFState& state);

// The signed sum of the legs' discounted cash flows, recorded on the calling thread's tape
// from a zero leaf on. Every floating coupon gets its fixing stored on the way (a past
// fixing, a projected forward or the overnight rate). The first failure is thrown at once;
// recording, the tape and the coupons' fixings are the caller's to tidy.
Dual value_legs(std::span<const Leg<Dual>> legs, const DiscountPolicy* policy, const DCFState& state);

}  // namespace corvane
