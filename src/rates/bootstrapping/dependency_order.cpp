#include "rates/bootstrapping/dependency_order.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "rates/bootstrapping/bootstrap_discount_policy.hpp"
#include "rates/bootstrapping/resolved_curve_configuration.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

struct DisplayOrder {
  bool operator()(const MarketIndex& a, const MarketIndex& b) const { return display_order_less(a, b); }
};

using IndexCounts = std::map<MarketIndex, std::size_t, DisplayOrder>;
using Dependents = std::map<MarketIndex, std::vector<MarketIndex>, DisplayOrder>;

// The curves on a cycle, in display order. What the sort left unplaced also holds the
// curves that merely need one (directly or further down); those are peeled off from the
// far end, curves no unplaced curve needs first, so the message names only the curves
// whose configurations must change.
std::string cycle_text(const IndexCounts& pending, const Dependents& dependents) {
  std::set<MarketIndex, DisplayOrder> left;
  for (const auto& [index, needs] : pending) {
    if (needs > 0) left.insert(index);
  }
  const auto needed_by_left = [&](const MarketIndex& index) {
    const auto it = dependents.find(index);
    if (it == dependents.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const MarketIndex& d) { return left.contains(d); });
  };
  for (bool peeled = true; peeled;) {
    peeled = false;
    for (auto it = left.begin(); it != left.end();) {
      if (needed_by_left(*it)) {
        ++it;
      } else {
        it = left.erase(it);
        peeled = true;
      }
    }
  }
  std::string text;
  for (const MarketIndex& index : left) text += (text.empty() ? "" : ", ") + index.to_string();
  return text;
}

}  // namespace

bool display_order_less(const MarketIndex& a, const MarketIndex& b) {
  const std::string a_text = a.to_string();
  const std::string b_text = b.to_string();
  if (a_text != b_text) return a_text < b_text;
  return a.debug_string() < b.debug_string();
}

// Kahn's algorithm over curves keyed in display order. The ready set is ordered too, so
// among curves free at the same time the smallest display text goes first.
std::vector<MarketIndex> dependency_order(
    const std::unordered_map<MarketIndex, ResolvedCurveConfiguration>& configurations,
    const BootstrapDiscountPolicy& policy) {
  std::map<MarketIndex, const ResolvedCurveConfiguration*, DisplayOrder> curves;
  for (const auto& [index, configuration] : configurations) curves.emplace(index, &configuration);

  IndexCounts pending;  // needs not yet placed
  Dependents dependents;
  for (const auto& [index, configuration] : curves) {
    std::size_t needs = 0;
    for (const MarketIndex& needed : configuration->dependencies(policy)) {
      if (needed == index) continue;
      if (!curves.contains(needed)) {
        const std::string missing = needed.to_string();
        throw CvError::not_found("Curve " + index.to_string() + " requires " + missing +
                                 " for discounting but no curve configuration was provided for it. Add market data "
                                 "(pillars) and configuration for " + missing + ".");
      }
      dependents[needed].push_back(index);
      ++needs;
    }
    pending.emplace(index, needs);
  }

  std::set<MarketIndex, DisplayOrder> ready;
  for (const auto& [index, needs] : pending) {
    if (needs == 0) ready.insert(index);
  }
  std::vector<MarketIndex> order;
  order.reserve(curves.size());
  while (!ready.empty()) {
    MarketIndex next = *ready.begin();
    ready.erase(ready.begin());
    if (const auto it = dependents.find(next); it != dependents.end()) {
      for (const MarketIndex& dependent : it->second) {
        if (--pending.at(dependent) == 0) ready.insert(dependent);
      }
    }
    order.push_back(std::move(next));
  }
  if (order.size() < curves.size()) {
    throw CvError::invalid_value("Circular dependency detected among curve specifications: " +
                                 cycle_text(pending, dependents));
  }
  return order;
}

}  // namespace corvane
