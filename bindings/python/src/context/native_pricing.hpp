// The native road of PricingContext.evaluate: the instrument of a Trade is tested against the
// built-in products in the core's matching order (Python subclasses count as their base), and
// the first match is priced by the core with the context as market data. Its position is built
// from the terms once and kept on the Trade for later evaluations.
//
//   return price_natively(context, trade, requests);  // trade: a Trade, its thread checked here
#pragma once

#include <pybind11/pytypes.h>

#include <span>

#include "context/pricing_context_holder.hpp"
#include "instruments/trade_position_terms.hpp"
#include "pricers/native_pricing.hpp"
#include "results/request.hpp"

namespace corvane {

// What evaluate says of a ScriptedProduct, bare or in a Trade: it has its own road, and a
// pricer registered for it is not what its user is after.
inline constexpr const char* kScriptedProductRoad =
    "a ScriptedProduct is valued by simulation: call PricingContext.evaluate_script(product, n_paths, seed) "
    "instead of evaluate";

// A new EvaluationResults, or CorvaneError "no native pricer for instrument type '{}'; call
// context.register_pricer(TradeType, pricer)" when no built-in class claims the instrument
// (kScriptedProductRoad for a ScriptedProduct).
pybind11::object price_natively(const PricingContextHolder& context, pybind11::handle trade,
                                std::span<const Request> requests);

// A bond Trade without its pricing anchor, once its contract is known to be sound (the
// builder's CvError first): ValueError "bond Trade requires pricing_anchor", which
// evaluating it and putting it in a netting set raise alike. Nothing for an anchored
// position or a product that is no bond.
void refuse_unanchored_bond(const NativeTerms& terms, const TradePositionTerms& position);

}  // namespace corvane
