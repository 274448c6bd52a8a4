// The native pricing road: a product of the native product table, held in a position,
// valued by its pricer with a pricing context as market data. One walk, in the order a
// caller sees the errors: the pricer is made first (a product whose pricer the context's
// configuration makes reports a missing or unusable configuration before any fault of
// the contract), then the position is built from the terms, then priced with the
// product's discount policy.
//
//   EvaluationResults r = price_natively(swap_terms, held, requests, context, std::nullopt);
//   std::shared_ptr<const NativePosition> kept;                 // or kept for later valuations:
//   r = price_natively(swap_terms, held, requests, context, std::nullopt, kept);
//   EvaluationResults again = price_native_position(*kept, requests, context, std::nullopt);
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "context/pricing_context.hpp"
#include "discounting/fixed_income_discount_policy.hpp"
#include "instruments/trade_position_terms.hpp"
#include "pricers/native_products.hpp"
#include "results/evaluation_results.hpp"
#include "results/request.hpp"

namespace corvane {

// The product names in matching order.
constexpr std::span<const std::string_view> native_product_names() { return NativeProducts::names; }

// The bond discount policy: `given` when the context was given one (its own flag applies),
// else one mapping the context's collateral currency to its collateral index.
std::unique_ptr<FixedIncomeDiscountPolicy> bond_discount_policy(const PricingContext& context,
                                                                const std::optional<FixedIncomeDiscountPolicy>& given,
                                                                bool prefer_instrument_index);

// The core position of a product, its alternative's index being the product's place in the
// list. Its terms never change, so one built with recording off may be priced again and
// again: each valuation stores afresh every fixing it reads (the one state it leaves in
// the position), on the thread that prices it.
struct NativePosition {
  NativeProducts::PositionVariant position;
};

// Whether the product is a bond, held to a pricing anchor its position must carry.
bool held_to_pricing_anchor(const NativeTerms& terms);

// The contract of a bond built without its anchor, for a caller that reports a missing
// anchor in its own words once the contract itself is known to be sound: the builder's
// CvErrors, nothing for a sound bond or a product that is no bond.
void check_unanchored_contract(const NativeTerms& terms, const TradePositionTerms& position);

// `terms` held as `position`, priced with `context` as market data; `bond_policy` is the
// context's fixed-income policy when it has one. The errors in the walk's order: the
// pricer's (Plain "EuropeanSwaption requires a pricer configuration", or its CvError for a
// configuration it cannot use), the position builder's, the pricer's valuation's. The
// second form hands the built position to `built` before it is priced, so a caller can
// keep it for later valuations.
EvaluationResults price_natively(const NativeTerms& terms, const TradePositionTerms& position,
                                 std::span<const Request> requests, const PricingContext& context,
                                 const std::optional<FixedIncomeDiscountPolicy>& bond_policy);
EvaluationResults price_natively(const NativeTerms& terms, const TradePositionTerms& position,
                                 std::span<const Request> requests, const PricingContext& context,
                                 const std::optional<FixedIncomeDiscountPolicy>& bond_policy,
                                 std::shared_ptr<const NativePosition>& built);

// A position built before, priced again: its pricer made first, with the same errors.
EvaluationResults price_native_position(const NativePosition& position, std::span<const Request> requests,
                                        const PricingContext& context,
                                        const std::optional<FixedIncomeDiscountPolicy>& bond_policy);

}  // namespace corvane
