// ResolvedDiscountCurves: a context's curve configurations resolved against its quotes (one
// calibration instrument per quote), in the order the multi-curve bootstrap solves them,
// each with the earlier curves it reads. Building the instruments costs about a tenth of
// the bootstrap of the example SOFR curve and gives the same instruments every time the
// inputs are the same, so a context keeps one resolution while its configurations, quotes,
// quote level, FX store and collateral convention stay, and bootstraps every entry from it.
//
//   const auto resolved = ResolvedDiscountCurves::resolve(configurations, store, Level::Mid, fx, policy);
//   auto curves = resolved.bootstrap(MultiCurveBootstrapper(configurations, policy, fx, fixings), store);
#pragma once

#include <unordered_map>
#include <vector>

#include "quotes/fx_store.hpp"
#include "quotes/level.hpp"
#include "rates/bootstrapping/bootstrap_discount_policy.hpp"
#include "rates/bootstrapping/resolved_curve_configuration.hpp"
#include "rates/curve_configuration.hpp"
#include "rates/curve_elements.hpp"

namespace corvane {

class MultiCurveBootstrapper;
class QuoteSelector;

class ResolvedDiscountCurves {
 public:
  // Resolves every configuration in list order (a later one of an index replaces an earlier
  // one, though both must resolve; a collateral curve's instruments take the spot `fx`
  // prices for its pair, none when it cannot), then orders the curves. The failures of
  // resolution and of the dependency order, the first one met.
  static ResolvedDiscountCurves resolve(const std::vector<CurveConfiguration>& configurations,
                                        const QuoteSelector& store, Level level, const FxStore& fx,
                                        const BootstrapDiscountPolicy& policy);

  // One element per resolved index, as MultiCurveBootstrapper::bootstrap gives it from the
  // same inputs: every curve solved in order, then the elements built in that order. `store`
  // is the one resolved from. Each curve is solved over a fresh copy of its resolution, as
  // solving keeps the rates it tries in the floating coupons of its instruments.
  std::unordered_map<MarketIndex, DiscountCurveElement> bootstrap(const MultiCurveBootstrapper& bootstrapper,
                                                                  const QuoteSelector& store) const;

  Level level() const noexcept { return level_; }

 private:
  struct Curve {
    ResolvedCurveConfiguration configuration;
    std::vector<MarketIndex> earlier;  // the curves solved before it that it reads, in solving order
  };

  explicit ResolvedDiscountCurves(Level level) : level_(level) {}

  Level level_;
  std::vector<Curve> curves_;  // in solving order
};

}  // namespace corvane
