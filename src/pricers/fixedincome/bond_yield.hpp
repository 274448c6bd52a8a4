// Yield to maturity and its price: the dirty value of a bond's remaining cash flows at one
// flat yield quoted under a rate definition (day counter, compounding, frequency), its
// derivative by the yield, and the yield that gives a target value.
//
//   const double y = solve_yield(flows, settlement, bond.yield_rate_definition(), dirty_value);
//   const auto [price, slope] = yield_price_and_derivative(flows, settlement, definition, y);
#pragma once

#include <span>
#include <utility>

#include "pricers/fixedincome/bond_cashflows.hpp"
#include "rate_conventions/rate_definition.hpp"

namespace corvane {

struct YieldPrice {
  double price;
  double derivative;  // d price / d yield
};

// Σ A·DF(t) and Σ A·dDF/dy, t the year fraction from `settlement` under the definition's
// day counter; (0, 0) for no cash flows. InvalidValue "Yield produces a non-positive
// compound factor" when 1 + y·t ≤ 0 on a simple period, "Yield is outside the
// compounded-rate domain" when 1 + y/f ≤ 0 on a compounded one.
YieldPrice yield_price_and_derivative(std::span<const ResolvedCashflow<double>> cashflows, Date settlement,
                                      const RateDefinition& definition, double yield);

// The yield whose price is `target`, bracketed from [max(floor, -0.05), 0.1] with the
// floor -0.999999·f for the compounded kinds and -10 otherwise (widening_root's scheme and
// errors, on the "bond root"); the domain errors above pass through.
double solve_yield(std::span<const ResolvedCashflow<double>> cashflows, Date settlement,
                   const RateDefinition& definition, double target);

}  // namespace corvane
