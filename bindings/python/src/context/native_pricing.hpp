// The native road of PricingContext.evaluate: the instrument of a Trade is tested against the
// built-in trade classes in one fixed order (Python subclasses count as their base), and the
// first match builds its core position and prices it with the context as market data.
//
//   return price_natively(context, trade, requests);  // trade: a Trade, its thread checked here
#pragma once

#include <pybind11/pytypes.h>

#include <memory>
#include <span>

#include "context/pricing_context_holder.hpp"
#include "discounting/fixed_income_discount_policy.hpp"
#include "results/request.hpp"

namespace corvane {

// A new EvaluationResults, or CorvaneError "no native pricer for instrument type '{}'; call
// context.register_pricer(TradeType, pricer)" when no built-in class claims the instrument.
pybind11::object price_natively(const PricingContextHolder& context, pybind11::handle trade,
                                std::span<const Request> requests);

// The bond discount policy: the context's fixed-income policy when one was given (its own
// flag applies), else one mapping the base currency to the base index.
std::unique_ptr<FixedIncomeDiscountPolicy> bond_discount_policy(const PricingContextHolder& context,
                                                                bool prefer_instrument_index);

}  // namespace corvane
