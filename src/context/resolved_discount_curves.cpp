#include "context/resolved_discount_curves.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "quotes/quote_store.hpp"
#include "rates/bootstrapping/multi_curve_bootstrapper.hpp"
#include "rates/bootstrapping/dependency_order.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/label_table.hpp"

namespace corvane {
namespace {

// The spot in A per unit of B that a Collateral(A, B) curve's cross-currency instruments
// take as their domestic notional; none for other curves and for a pair the store cannot
// price (only such instruments need it, and they say so when they are built). The same rule
// the multi-curve bootstrapper resolves by, so both give the same instruments.
std::optional<double> collateral_fx_spot(const MarketIndex& index, const FxStore& fx) {
  const auto currencies = index.collateral_currencies();
  if (!currencies) return std::nullopt;
  try {
    return fx.get_fx_rate(currencies->second, currencies->first).value();
  } catch (const CvError&) {
    return std::nullopt;
  }
}

}  // namespace

ResolvedDiscountCurves ResolvedDiscountCurves::resolve(const std::vector<CurveConfiguration>& configurations,
                                                       const QuoteSelector& store, Level level, const FxStore& fx,
                                                       const BootstrapDiscountPolicy& policy) {
  std::unordered_map<MarketIndex, ResolvedCurveConfiguration> resolved;
  for (const CurveConfiguration& configuration : configurations) {
    ResolvedCurveConfiguration curve(configuration);
    curve.resolve(store, level, collateral_fx_spot(configuration.market_index, fx));
    resolved.insert_or_assign(configuration.market_index, std::move(curve));
  }
  const std::vector<MarketIndex> order = dependency_order(resolved, policy);

  ResolvedDiscountCurves result(level);
  result.curves_.reserve(order.size());
  for (std::size_t position = 0; position < order.size(); ++position) {
    const auto it = resolved.find(order[position]);
    if (it == resolved.end()) throw CvError::not_found("Missing resolved configuration for " + order[position].to_string());
    // Only the curves this one forwards or discounts on can move its residuals.
    const std::vector<MarketIndex> needed = it->second.dependencies(policy);
    std::vector<MarketIndex> earlier;
    for (std::size_t before = 0; before < position; ++before) {
      if (std::find(needed.begin(), needed.end(), order[before]) != needed.end()) earlier.push_back(order[before]);
    }
    result.curves_.push_back({std::move(it->second), std::move(earlier)});
  }
  return result;
}

std::unordered_map<MarketIndex, DiscountCurveElement> ResolvedDiscountCurves::bootstrap(
    const MultiCurveBootstrapper& bootstrapper, const QuoteSelector& store) const {
  std::vector<ResolvedCurveConfiguration> configurations;
  configurations.reserve(curves_.size());
  SolvedCurves solved;
  solved.reserve(curves_.size());
  for (const Curve& curve : curves_) {
    const ResolvedCurveConfiguration& configuration = configurations.emplace_back(curve.configuration);
    solved.insert_or_assign(configuration.market_index(),
                            bootstrapper.bootstrap_next_curve(configuration, solved, curve.earlier, store, level_));
  }

  std::unordered_map<MarketIndex, DiscountCurveElement> elements;
  elements.reserve(curves_.size());
  // The label tables of the curves built so far, in solving order: a curve lists the quotes
  // of those it was solved over among its own.
  std::vector<std::shared_ptr<const LabelTable>> tables;
  tables.reserve(curves_.size());
  for (const ResolvedCurveConfiguration& configuration : configurations) {
    const auto curve = solved.find(configuration.market_index());
    if (curve == solved.end()) throw InternalFault("no solved curve for " + configuration.market_index().to_string());
    DiscountCurveElement element = MultiCurveBootstrapper::curve_element(configuration, curve->second, tables);
    tables.push_back(element.curve().label_table());
    elements.insert_or_assign(configuration.market_index(), std::move(element));
  }
  return elements;
}

}  // namespace corvane
