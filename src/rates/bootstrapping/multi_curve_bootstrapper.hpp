// MultiCurveBootstrapper: turns curve configurations and a quote store into one AD
// discount curve per market index. It resolves every configuration into calibration
// instruments, orders the curves so each comes after the curves it forwards or discounts
// on, solves each curve's pillar discount factors by damped Newton steps until its
// instruments reprice their quotes, and attaches the sensitivities of every factor to
// every quote it depends on, through other curves too.
//
//   auto curves = MultiCurveBootstrapper(configs, policy, fx, fixings).bootstrap(store, Level::Mid);
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "rates/curve_elements.hpp"
#include "quotes/fixing_store.hpp"
#include "quotes/fx_store.hpp"
#include "quotes/level.hpp"
#include "rates/bootstrapping/bootstrap_discount_policy.hpp"
#include "rates/bootstrapping/bootstrap_objective.hpp"
#include "rates/bootstrapping/resolved_curve_configuration.hpp"
#include "rates/curve_configuration.hpp"

namespace corvane {

class LabelTable;

class QuoteSelector;

// Every configuration resolved into its calibration instruments, in the order the curves
// are solved, each with the earlier curves it reads. The same configurations, quotes, level,
// FX store and policy give the same resolution, so a caller bootstrapping the same market
// again may keep one and skip building the instruments.
struct CurveResolution {
  struct Curve {
    ResolvedCurveConfiguration configuration;
    std::vector<MarketIndex> earlier;  // the curves solved before it that it reads, in solving order
  };
  std::vector<Curve> curves;  // in solving order
  Level level = Level::Mid;   // the quote level resolved from
};

// The first pass of a bootstrap: every curve solved, with the order it was solved in.
struct SolvedCurveSet {
  std::vector<MarketIndex> order;
  std::unordered_map<MarketIndex, ResolvedCurveConfiguration> configurations;
  SolvedCurves curves;
};

class MultiCurveBootstrapper {
 public:
  // A configuration listed again unchanged is taken once; two different configurations of
  // one index are refused: InvalidValue "duplicate CurveConfiguration for 'SOFR', differing
  // in `interpolator` and `quotes`; give each curve one configuration".
  MultiCurveBootstrapper(std::vector<CurveConfiguration> configurations, BootstrapDiscountPolicy policy,
                         FxStore fx_store, std::optional<FixingStore> fixings);

  // One element per configured index. Failures, in the order they can arise: those
  // of resolution and dependency order, the residuals' (in "pricing calibration instrument
  // '{id}'"), the solver's ("Singular Jacobian", "Vector Newton step failed to improve
  // residual", "Vector Newton did not converge ..." for a solve the iteration limit ends
  // short of the tolerance, each in the context "solving curve {index}"), and those of the
  // curve's construction.
  std::unordered_map<MarketIndex, DiscountCurveElement> bootstrap(const QuoteSelector& store, Level level) const;

  // The same from a resolution made by `resolve` from `store`. Solving leaves its trial
  // rates in the floating coupons of the instruments, so each bootstrap takes its own copy.
  std::unordered_map<MarketIndex, DiscountCurveElement> bootstrap(CurveResolution resolution,
                                                                  const QuoteSelector& store) const;

  // Resolution and ordering alone, with their failures, the first one met.
  CurveResolution resolve(const QuoteSelector& store, Level level) const;

  // Resolution, ordering and the solve of every curve, without building the AD curves.
  SolvedCurveSet solve(const QuoteSelector& store, Level level) const;

  // The solved curve of one resolved configuration, with its AD outputs. `earlier` lists
  // the solved curves it may read, in the order their inputs are to be listed; the FX
  // pairs its residuals read follow them. `store` and `level` are those it was resolved
  // from: a collateral curve is resolved again from them with each moved FX spot.
  BootstrappedCurve bootstrap_next_curve(const ResolvedCurveConfiguration& configuration, const SolvedCurves& solved,
                                         std::span<const MarketIndex> earlier, const QuoteSelector& store,
                                         Level level) const;

  // The AD discount curve of a solved curve: the reference date and pillar dates, the AD
  // factors, the pillar values, labels and sensitivities, the configuration's day counter,
  // interpolator and extrapolation. Its labels are reported under the strings of the equal
  // labels of `shared_with` (LabelTable::make), so that sensitivities reported by a curve
  // and by the curves it was solved over meet by pointer.
  static DiscountCurveElement curve_element(const ResolvedCurveConfiguration& configuration,
                                            const BootstrappedCurve& curve,
                                            std::span<const std::shared_ptr<const LabelTable>> shared_with = {});

 private:
  SolvedCurveSet solve(CurveResolution resolution, const QuoteSelector& store) const;

  std::vector<CurveConfiguration> configurations_;
  BootstrapDiscountPolicy policy_;
  FxStore fx_store_;
  std::optional<FixingStore> fixings_;
};

}  // namespace corvane
