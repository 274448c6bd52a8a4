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

#include "xva/engine/book_layout.hpp"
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
  // set alone lays out (ExposureCalendar: forward from the evaluation date on the
  // frequency's calendar, ending on its latest payment date). Claim preprocessing, margin
  // requests, the numeraire request, aggregator factories, equal requests merged (the
  // claims' offsets then point into the merged list), all before any path is drawn; then one
  // evaluation of every set on one simulation of the run's dates (evaluate_book), a set's
  // horizon off the calendar being a branch of the path, so that a set's figures are the
  // same bits whatever other sets share the run. The profiles get the base curve's discount
  // factors at each set's dates. Claims on an index or currency the engine does not simulate
  // are refused (NotFound naming it) before any path is drawn; a result holding a NaN or an
  // infinity is refused after (ExposureResult::require_finite). A failure of one netting
  // set's CSA terms, or of one claim (a fixing it needs, a market it asks for), is a
  // NettingSetFailure naming the set and the claim's trade; a set-up failure is that of the
  // first failing set in the order of their names.
  ExposureResult run(NettingSets& netting_sets, ExposureEvaluationOptions options = {});

  // XvaModelSetup.
  std::uint64_t n_paths() const override { return market_.n_paths(); }
  Date evaluation_date() const override { return market_.evaluation_date(); }
  void with_model(std::span<const Date> dates, const Body& body) const override;

  const SimulatedMarket& market() const { return market_; }
  const std::vector<SimulationRequest>& requests() const { return requests_; }

 public:
  // The dates of a run and those of them that are branches (xva_engine.cpp).
  struct RunDates;

 private:
  explicit XvaEngine(SimulatedMarket market) : market_(std::move(market)) {}

  struct RunSetUp;
  BookLayout set_up_run(NettingSets& netting_sets, RunSetUp& setup);
  // Each margined set's account (setup.margins), its requests appended to the run's, with
  // their dates.
  void set_up_margins(const NettingSets& netting_sets, RunSetUp& setup,
                      std::vector<std::optional<Date>>& request_dates);
  // A set's CVA and FVA, in that order.
  AggregatorFactories measures_of(const std::string& name, const NettingSet& set,
                                  const DiscountTermStructure<double>& base_curve, std::span<const Date> dates) const;
  // The FVA funds at the flat spread, plus the spread curve's zero rate, plus the funding
  // curve's forward spread over the collateral curve, as many as the CSA gives.
  std::unique_ptr<PfeAggregatorFactory> build_fva_factory(const std::string& name, const CsaTerms& csa,
                                                          const DiscountTermStructure<double>& base_curve,
                                                          std::span<const Date> dates) const;

  SimulatedMarket market_;
  // The run's requests in the order the book reads them, each with its one date where it
  // has one (none: every date before its payment date), and the run's dates that are
  // branches.
  std::vector<SimulationRequest> requests_;
  std::vector<std::optional<Date>> request_dates_;
  std::vector<bool> branches_;
};

}  // namespace corvane
