#include "rates/bootstrapping/multi_curve_bootstrapper.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "indices/one_configuration_per_index.hpp"
#include "math/solvers/vector_newton.hpp"
#include "quotes/quote_store.hpp"
#include "rates/bootstrapping/bootstrap_sensitivities.hpp"
#include "rates/bootstrapping/dependency_order.hpp"
#include "rates/bootstrapping/unsolved_curve.hpp"
#include "rates/discount_term_structure.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "utils/label_table.hpp"

namespace corvane {
namespace {

// A Collateral(A, B) curve prices cross-currency instruments whose domestic notional is
// the spot in A per unit of B. A pair the FX store cannot price gives no spot: only such
// instruments need it, and they say so when they are built.
std::optional<double> collateral_fx_spot(const MarketIndex& index, const FxStore& fx) {
  const auto currencies = index.collateral_currencies();
  if (!currencies) return std::nullopt;
  const std::optional<Dual> spot = fx.find_fx_rate(currencies->second, currencies->first);
  if (!spot) return std::nullopt;
  return spot->value();
}

// Pillar discount factors from 0.99, the neighbourhood of any sane curve's short end; where
// the search stops short, `reached` is where.
OptimizerSolution<std::vector<double>> solve_curve(const BootstrapObjective& objective, std::vector<double>& reached) {
  return VectorNewton(objective).solve(std::vector<double>(objective.size(), 0.99), &reached);
}

}  // namespace

MultiCurveBootstrapper::MultiCurveBootstrapper(std::vector<CurveConfiguration> configurations,
                                               BootstrapDiscountPolicy policy, FxStore fx_store,
                                               std::optional<FixingStore> fixings)
    : configurations_(one_configuration_per_index(std::move(configurations), "CurveConfiguration", "curve")),
      policy_(std::move(policy)),
      fx_store_(std::move(fx_store)),
      fixings_(std::move(fixings)) {}

BootstrappedCurve MultiCurveBootstrapper::bootstrap_next_curve(const ResolvedCurveConfiguration& configuration,
                                                               const SolvedCurves& solved,
                                                               std::span<const MarketIndex> earlier,
                                                               const QuoteSelector& store, Level level) const {
  const FixingStore* fixings = fixings_ ? &*fixings_ : nullptr;
  const BootstrapObjective objective(configuration, solved, policy_, fx_store_, fixings);
  const MarketIndex& index = configuration.market_index();
  std::vector<double> reached;
  try {
    const auto solution = solve_curve(objective, reached);
    if (!solution.jacobian) throw CvError::solver("Singular Jacobian");
    const std::span<const double> x = solution.solution;
    // A fresh bootstrap with a moved spot also builds a collateral curve's cross-currency
    // swaps with the moved spot as their domestic notional, so the moved residuals do too.
    const std::optional<double> spot = collateral_fx_spot(index, fx_store_);
    FxDependence fx{fx_store_, [&](const FxStore& moved) {
                            const std::optional<double> moved_spot = collateral_fx_spot(index, moved);
                            if (moved_spot == spot) {
                              return BootstrapObjective(configuration, solved, policy_, moved, fixings).call(x);
                            }
                            ResolvedCurveConfiguration rebuilt(configuration.configuration());
                            rebuilt.resolve(store, level, moved_spot);
                            if (rebuilt.pillar_dates() != configuration.pillar_dates()) {
                              throw InternalFault("curve " + index.to_string() +
                                                  " changed its pillar dates with the FX spot");
                            }
                            return BootstrapObjective(rebuilt, solved, policy_, moved, fixings).call(x);
                          },
                          objective.fx_pairs_read(x)};
    // The spot the instruments were built from reaches the residuals as well.
    if (const auto currencies = index.collateral_currencies()) {
      fx.pairs_read.emplace_back(currencies->second, currencies->first);
    }
    return solved_curve_with_sensitivities(objective, x, *solution.jacobian, configuration.pillar_labels(), earlier,
                                           fx);
  } catch (const CvError& e) {
    // A solve that fails says which curve, and which of its quotes stand out: a singular
    // system or a stalled line search carries no name of its own. Residual failures already
    // name their instrument.
    if (e.kind() != CvErrorKind::Solver) throw;
    throw CvError::context("solving curve " + index.to_string(), unsolved_curve_error(e, objective, reached));
  }
}

CurveResolution MultiCurveBootstrapper::resolve(const QuoteSelector& store, Level level) const {
  std::unordered_map<MarketIndex, ResolvedCurveConfiguration> resolved;
  for (const CurveConfiguration& configuration : configurations_) {
    ResolvedCurveConfiguration curve(configuration);
    curve.resolve(store, level, collateral_fx_spot(configuration.market_index, fx_store_));
    resolved.emplace(configuration.market_index, std::move(curve));
  }
  const std::vector<MarketIndex> order = dependency_order(resolved, policy_);

  CurveResolution result;
  result.level = level;
  result.curves.reserve(order.size());
  for (std::size_t position = 0; position < order.size(); ++position) {
    const auto it = resolved.find(order[position]);
    if (it == resolved.end()) throw CvError::not_found("Missing resolved configuration for " + order[position].to_string());
    // Only the curves this one forwards or discounts on can move its residuals; they are
    // visited in the order they were solved.
    const std::vector<MarketIndex> needed = it->second.dependencies(policy_);
    std::vector<MarketIndex> earlier;
    for (std::size_t before = 0; before < position; ++before) {
      if (std::find(needed.begin(), needed.end(), order[before]) != needed.end()) earlier.push_back(order[before]);
    }
    result.curves.push_back({std::move(it->second), std::move(earlier)});
  }
  return result;
}

SolvedCurveSet MultiCurveBootstrapper::solve(const QuoteSelector& store, Level level) const {
  return solve(resolve(store, level), store);
}

SolvedCurveSet MultiCurveBootstrapper::solve(CurveResolution resolution, const QuoteSelector& store) const {
  SolvedCurveSet result;
  result.order.reserve(resolution.curves.size());
  result.curves.reserve(resolution.curves.size());
  for (CurveResolution::Curve& curve : resolution.curves) {
    const MarketIndex index = curve.configuration.market_index();
    BootstrappedCurve solved =
        bootstrap_next_curve(curve.configuration, result.curves, curve.earlier, store, resolution.level);
    result.curves.insert_or_assign(index, std::move(solved));
    result.configurations.insert_or_assign(index, std::move(curve.configuration));
    result.order.push_back(index);
  }
  return result;
}

DiscountCurveElement MultiCurveBootstrapper::curve_element(const ResolvedCurveConfiguration& configuration,
                                                           const BootstrappedCurve& curve,
                                                           std::span<const std::shared_ptr<const LabelTable>> shared_with) {
  std::vector<Date> dates{configuration.reference_date()};
  const std::vector<Date> pillars = configuration.pillar_dates();
  dates.insert(dates.end(), pillars.begin(), pillars.end());
  const CurveConfiguration& settings = configuration.configuration();
  DiscountTermStructure<Dual> term_structure(std::move(dates), curve.get_output_discount_factors(),
                                             settings.day_counter, settings.interpolator,
                                             settings.enable_extrapolation);
  term_structure = std::move(term_structure).with_pillar_values(curve.get_pillar_values());
  term_structure = std::move(term_structure)
                       .with_pillar_labels(LabelTable::make(
                           curve.pillar_labels ? *curve.pillar_labels : configuration.pillar_labels(), shared_with));
  if (curve.ift_sensitivities) term_structure = std::move(term_structure).with_ift_sensitivities(*curve.ift_sensitivities);
  return DiscountCurveElement(curve.market_index,
                              std::make_shared<DiscountTermStructure<Dual>>(std::move(term_structure)));
}

std::unordered_map<MarketIndex, DiscountCurveElement> MultiCurveBootstrapper::bootstrap(const QuoteSelector& store,
                                                                                       Level level) const {
  return bootstrap(resolve(store, level), store);
}

std::unordered_map<MarketIndex, DiscountCurveElement> MultiCurveBootstrapper::bootstrap(CurveResolution resolution,
                                                                                       const QuoteSelector& store) const {
  const SolvedCurveSet solved = solve(std::move(resolution), store);
  std::unordered_map<MarketIndex, DiscountCurveElement> elements;
  elements.reserve(solved.order.size());
  // The tables of the curves built so far, in solving order: a curve lists the quotes of
  // those it was solved over among its own.
  std::vector<std::shared_ptr<const LabelTable>> tables;
  tables.reserve(solved.order.size());
  for (const MarketIndex& index : solved.order) {
    const auto curve = solved.curves.find(index);
    if (curve == solved.curves.end()) throw CvError::not_found("Missing solved curve for " + index.to_string());
    const auto configuration = solved.configurations.find(index);
    if (configuration == solved.configurations.end()) {
      throw CvError::not_found("Missing resolved configuration for " + index.to_string());
    }
    DiscountCurveElement element = curve_element(configuration->second, curve->second, tables);
    tables.push_back(element.curve().label_table());
    elements.insert_or_assign(index, std::move(element));
  }
  return elements;
}

}  // namespace corvane
