// The C++ object behind a Python PricingContext: the core context it owns by value, the
// Python pricers registered on it, the bond discount policy given at construction (read only
// by the native bond road) and whether the market is built.
//
//   const PricingContextHolder& context = context_self(object, "evaluate");  context.require_initialized();
#pragma once

#include <pybind11/pytypes.h>

#include <optional>

#include "discounting/fixed_income_discount_policy.hpp"
#include "context/pricing_context.hpp"
#include "extension/pricer_registry.hpp"
#include "lib/thread_bound.hpp"

namespace corvane {

struct PricingContextHolder {
  PricingContext inner;
  PricerRegistry registry;
  std::optional<FixedIncomeDiscountPolicy> fixed_income_policy;
  bool initialized = false;
  ThreadBound bound;

  // CorvaneError "PricingContext is not initialized; use it inside a `with` block or call
  // initialize() first" unless initialised.
  void require_initialized() const;
};

// The holder inside `object` when it is a PricingContext (a Python subclass counts), else null.
const PricingContextHolder* held_context(pybind11::handle object);

// The holder behind `self` of a method that also needs the Python object itself; a method
// called on something else (`PricingContext.evaluate("x", trade)`) is TypeError
// "{method}(): 'self' must be a PricingContext, got {type}".
PricingContextHolder& context_self(pybind11::handle self, const char* method);

}  // namespace corvane
