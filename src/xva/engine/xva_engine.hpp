// XvaEngine: an XVA run over an initialised pricing context. create() freezes what the run
// simulates (SimulatedMarket: the curves and their factors, resolved LGM parameters, FX
// spots, credit and discount curves); run() preprocesses the netting sets' claims, lays out
// the exposure dates, sets up variation margin and the CVA and FVA of each netting set, and
// evaluates them over the paths in parallel. As an XvaModelSetup it builds each worker's LGM
// market from the simulated market, answering the run's requests.
//
//   XvaEngine engine = XvaEngine::create(context, config);
//   ExposureResult result = engine.run(netting_sets);
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "xva/engine/exposure_evaluation.hpp"
#include "xva/engine/simulated_market.hpp"
#include "xva/engine/xva_engine_config.hpp"
#include "xva/engine/xva_model_setup.hpp"
#include "xva/netting_set.hpp"

namespace corvane {

class PricingContext;

class XvaEngine final : public XvaModelSetup {
 public:
  // The engine's construction (XvaEngine::new): the simulated market frozen from the context
  // (SimulatedMarket::create, whose errors pass unchanged), the XVA workers woken meanwhile.
  static XvaEngine create(const PricingContext& context, XvaEngineConfig config);

  // CSA checks (margin amounts, recovery in [0, 1), a finite credit spread not below zero,
  // a finite funding spread), then each netting set's exposure dates: those a run of that
  // set alone lays out, from the evaluation date to its latest payment date stepped back by
  // the frequency. The sets on one grid of dates are run together as a run of them alone
  // would be, so a set's figures are the same bits whatever other sets share the run: claim
  // preprocessing, margin requests, the numeraire request, aggregator factories, equal
  // requests merged (the claims' offsets then point into the merged list), every grid before
  // any path is drawn; then evaluate_with_margin for each grid on a market that answers each
  // request only on its due dates, the cubes getting the base curve's discount factors at
  // their dates for their profiles, and the grids' results merged (sensitivities added).
  // Claims on an index or currency the engine does not simulate are refused (NotFound
  // naming it) before any path is drawn; a result holding a NaN or an infinity is refused
  // after (ExposureResult::require_finite). A failure of one netting set's CSA terms, or of
  // one claim (a fixing it needs, a market it asks for), is a NettingSetFailure naming the
  // set and the claim's trade; a set-up failure is that of the first failing set of the first
  // grid in the order of their sets' names.
  ExposureResult run(NettingSets& netting_sets, ExposureEvaluationOptions options = {});

  // XvaModelSetup.
  std::uint64_t n_paths() const override { return market_.n_paths(); }
  Date evaluation_date() const override { return market_.evaluation_date(); }
  // The run's request that asks for nothing but is answered, with the numeraire, on every
  // date; none before a run.
  std::optional<std::size_t> numeraire_request() const override { return numeraire_request_; }
  void with_model(std::span<const Date> dates, const Body& body) const override;

  const SimulatedMarket& market() const { return market_; }
  const std::vector<SimulationRequest>& requests() const { return requests_; }

 private:
  explicit XvaEngine(SimulatedMarket market) : market_(std::move(market)) {}

  std::unique_ptr<PfeAggregatorFactory> build_fva_factory(const std::string& name, const CsaTerms& csa,
                                                          const DiscountTermStructure<double>& base_curve,
                                                          std::span<const Date> dates) const;
  void merge_run_requests(NettingSets& netting_sets, std::map<std::string, VariationMarginSimulation>& margins,
                          std::span<const Date> dates, std::vector<bool> apart);

 public:
  // The netting sets of a run on one grid of exposure dates, with what the run sets up for
  // them (xva_engine.cpp).
  struct GridRun;

 private:
  // A grid's preprocessing, market checks, margin requests, numeraire request, aggregator
  // factories and merged requests, kept in the grid; then its evaluation on them.
  void set_up_grid(GridRun& grid);
  ExposureResult evaluate_grid(GridRun& grid, ExposureEvaluationOptions options);

  SimulatedMarket market_;
  std::vector<SimulationRequest> requests_;
  // Per request: the one exposure date it is answered on, or none for every date before its
  // payment date.
  std::vector<std::optional<Date>> request_dates_;
  std::optional<std::size_t> numeraire_request_;
};

}  // namespace corvane
