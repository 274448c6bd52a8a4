// How a pricing context values a stepped-coupon bond: its SteppedCouponBond pricer
// configuration names the lattice engine (a bond without calls needs one too, and is then
// valued by discounting), and the bond is discounted on the fixed-income policy without
// preferring an index of its own.
//
//   EvaluationResults r = evaluate_stepped_coupon_bond(trade, requests, context, std::nullopt);
#pragma once

#include <optional>
#include <span>

#include "ad/dual.hpp"
#include "context/pricing_context.hpp"
#include "discounting/fixed_income_discount_policy.hpp"
#include "instruments/fixedincome/stepped_coupon_bond.hpp"
#include "results/evaluation_results.hpp"
#include "results/request.hpp"

namespace corvane {

// NotFound "SteppedCouponBond requires a pricer configuration" when the context has none;
// then evaluate_bond's errors with the engine the configuration names.
EvaluationResults evaluate_stepped_coupon_bond(const SteppedCouponBondTrade& position,
                                               std::span<const Request> requests, const PricingContext& context,
                                               const std::optional<FixedIncomeDiscountPolicy>& bond_policy);

}  // namespace corvane
