// dependency_order: the order in which yield curves can be bootstrapped, each after every
// curve its instruments forward or discount on. Curves that become free together come out
// ascending by their index's display text, so the order is the same in every run.
//
//   std::vector<MarketIndex> order = dependency_order(resolved, policy);  // SOFR before COLL:EUR/USD
#pragma once

#include <unordered_map>
#include <vector>

#include "indices/market_index.hpp"

namespace corvane {

class ResolvedCurveConfiguration;
struct BootstrapDiscountPolicy;

// Every key once. NotFound "Curve {} requires {} for discounting but no curve configuration
// was provided for it. Add market data (pillars) and configuration for {}." for a needed
// index without configuration (curves and their needs examined in display-text order);
// InvalidValue "Circular dependency detected among curve specifications: {curves}" for a
// cycle, naming the curves on cycles by display text, ascending and comma separated; a
// configuration's own dependency failure passes through.
std::vector<MarketIndex> dependency_order(
    const std::unordered_map<MarketIndex, ResolvedCurveConfiguration>& configurations,
    const BootstrapDiscountPolicy& policy);

// Ascending by display text, then debug text (which separates an Other index spelt like a
// named one): the order every listing of indices follows in the bootstrap.
bool display_order_less(const MarketIndex& a, const MarketIndex& b);

}  // namespace corvane
