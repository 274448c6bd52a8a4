// How a pricing context values a stepped-coupon bond: its SteppedCouponBond pricer
// configuration names the lattice engine (a bond without calls needs one too, and is then
// valued by discounting), and the bond is discounted on the fixed-income policy without
// preferring an index of its own.
//
//   EvaluationResults r =
//       evaluate_stepped_coupon_bond(trade, requests, context, bond_discount_policy(context, given, false));
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "ad/dual.hpp"
#include "context/pricing_context.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/fixedincome/stepped_coupon_bond.hpp"
#include "instruments/fixedincome/stepped_coupon_bond_terms.hpp"
#include "instruments/trade_position_terms.hpp"
#include "results/evaluation_results.hpp"
#include "results/request.hpp"

namespace corvane {

// The bond of `terms` built over Dual (its coupon definitions as AD constants) and held as
// `position`, at the position's notional when it gives one. The builder's errors, then
// ValueNotSet "Bond pricing anchor".
SteppedCouponBondTrade build_trade_dual(const SteppedCouponBondTerms& terms, const TradePositionTerms& position);

// NotFound "SteppedCouponBond requires a pricer configuration" when the context has none;
// then evaluate_bond's errors with the engine the configuration names, discounting on
// `policy`.
EvaluationResults evaluate_stepped_coupon_bond(const SteppedCouponBondTrade& position,
                                               std::span<const Request> requests, const PricingContext& context,
                                               std::unique_ptr<DiscountPolicy> policy);

}  // namespace corvane
