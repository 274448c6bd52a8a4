// XvaEngine: an XVA run over an initialised pricing context. create() freezes what the run
// needs into plain numbers (the simulated curves, resolved LGM parameters, FX spots, credit
// and discount curves); run() preprocesses the netting sets' claims, lays out the exposure
// dates, sets up variation margin and the CVA and FVA of each netting set, and evaluates
// them over the paths in parallel. As an XvaModelSetup it builds each worker's LGM market
// over Dual from the snapshots. Its stored FX rates are labelled as the FX store labels
// them ("EUR/USD"), the label the curves built from them give them too, so that one input
// is reported once.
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

#include "quotes/fixing_store.hpp"
#include "quotes/fx_store.hpp"
#include "xva/engine/curve_snapshot.hpp"
#include "xva/engine/exposure_evaluation.hpp"
#include "xva/engine/lgm_resolved_params.hpp"
#include "xva/engine/xva_engine_config.hpp"
#include "xva/engine/xva_model_setup.hpp"
#include "xva/netting_set.hpp"

namespace corvane {

class PricingContext;
class LgmMarketModel;

class XvaEngine final : public XvaModelSetup {
 public:
  // The engine's construction (XvaEngine::new). Fails with the first configuration error:
  // XvaEngineConfig::validate's first, then the texts in xva_engine.cpp.
  // The base currency's rate factor is the base curve's; an FX model's currency's is its
  // first LgmModelConfig of a rate index of that currency with its own lambda and
  // parameter_source. Every other curve moves with the factor of its currency by that
  // factor's law (with `driver`, or with the factor's own parameters), else is refused
  // here, before any path; so is an FX model without a rate model of its currency. Each FX
  // spot grows on the curve the context discounts its currency on under the base
  // collateral (the EUR/USD collateral curve for EUR under USD), where the context has it.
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
  std::uint64_t n_paths() const override { return n_paths_; }
  Date evaluation_date() const override { return evaluation_date_; }
  // The run's request that asks for nothing but is answered, with the numeraire, on every
  // date; none before a run.
  std::optional<std::size_t> numeraire_request() const override { return numeraire_request_; }
  void with_model(std::span<const Date> dates, const Body& body) const override;

  // The rate components of one market, in the order the market model receives them: every
  // curve that is no factor with its driver, sharing the sigmas of the factor it follows.
  void add_rate_models(const std::vector<std::pair<MarketIndex, const DiscountTermStructure<Dual>*>>& curves,
                       LabelledInputs& inputs, LgmMarketModel& model) const;

  const MarketIndex& base_index() const { return base_index_; }
  Currency base_currency() const { return base_currency_; }
  const IndexMap<CurveSnapshot>& curve_snapshots() const { return curve_snapshots_; }
  const IndexMap<LgmResolvedParams>& model_params() const { return model_params_; }
  const IndexMap<CreditCurveSnapshot>& credit_curves() const { return credit_curves_; }
  const IndexMap<CurveSnapshot>& discount_curves() const { return discount_curves_; }
  const std::vector<SimulationRequest>& requests() const { return requests_; }

 private:
  XvaEngine(MarketIndex base_index, Currency base_currency) : base_index_(std::move(base_index)), base_currency_(base_currency) {}

  // Each simulated currency's rate factor: the base curve's for the base currency, and for
  // each FX model's currency its first LgmModelConfig of a rate index of that currency with
  // its own lambda and parameter_source. An FX model without one is refused, naming the
  // config to add.
  void choose_rate_factors(const PricingContext& context, std::span<const FxModelConfig> fx_configs);
  std::optional<MarketIndex> factor_for(const MarketIndex& index) const;
  CvError no_factor_of(const MarketIndex& index, Currency currency) const;
  // What a run lacking `index` must be given to simulate it: an LgmModelConfig whose `driver`
  // is its currency's rate factor, and first what that needs (the curve bootstrapped, the
  // factor's own model, an FxModelConfig for a currency without a factor).
  std::string simulation_remedy(const MarketIndex& index) const;
  // The run's rate factors that have a model, as "SOFR for USD and ESTR for EUR".
  std::string rate_factors_text() const;
  // An LgmModelConfig for `index` whose `driver` the run does not simulate with a model of its
  // own: the message names the driver to give instead, or what to add first.
  CvError unknown_driver(const MarketIndex& index, const MarketIndex& driver) const;
  // A curve with a model of its own that is not its currency's factor moves with that factor,
  // by its law: it must give the factor's lambda and sigmas, and is then the factor's
  // follower as if configured with `driver`. A curve of a currency without a factor, or with
  // a law of its own, is refused naming the curve, the factor and what to write instead.
  void follow_rate_factors(std::span<const LgmModelConfig> configs);
  // A derived curve moves with its driver's root factor, which must be of its currency.
  void check_driver_currency(const MarketIndex& index, const MarketIndex& root) const;
  // The curve each FX model's forward grows on: the one the context discounts a flow of that
  // currency on under the base collateral (COLL:EUR/USD for EUR under USD collateral), where
  // the context has it.
  void choose_fx_forward_curves(const PricingContext& context);

  std::unique_ptr<PfeAggregatorFactory> build_fva_factory(const std::string& name, const CsaTerms& csa,
                                                          const DiscountTermStructure<double>& base_curve,
                                                          std::span<const Date> dates) const;
  // Every request of the run is answered by the market: the first that is not fails as
  // the first claim asking for it (a NettingSetFailure).
  void check_simulated_markets(const NettingSets& netting_sets) const;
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

  std::vector<FxModelConfig> fx_configs_;
  std::vector<SimulationRequest> requests_;
  // Per request: the one exposure date it is answered on, or none for every date before its
  // payment date.
  std::vector<std::optional<Date>> request_dates_;
  std::optional<std::size_t> numeraire_request_;
  MarketIndex base_index_;
  Currency base_currency_;
  IndexMap<CurveSnapshot> curve_snapshots_;
  IndexMap<LgmResolvedParams> model_params_;
  // Non-derived simulated indices in configuration order (first one per index).
  std::vector<MarketIndex> rate_model_order_;
  // The index of each simulated currency's rate factor.
  std::map<Currency, MarketIndex> currency_factors_;
  // Per FX currency with one, the curve its forward grows on, and the snapshots of those
  // curves that are not simulated themselves.
  std::map<Currency, MarketIndex> fx_forward_curves_;
  IndexMap<CurveSnapshot> forward_curve_snapshots_;
  // Per FX model's foreign currency, the stored rates its spot derives from
  // (FxStore::find_fx_chain); its keys are the currencies the engine simulates besides the base.
  std::map<Currency, std::vector<FxChainLink>> fx_spot_chains_;
  FixingStore fixings_;
  std::uint64_t n_paths_ = 0;
  std::uint64_t seed_ = 0;
  Date evaluation_date_;
  DayCounter day_counter_ = DayCounter::Actual365;
  IndexMap<CreditCurveSnapshot> credit_curves_;
  IndexMap<CurveSnapshot> discount_curves_;
  Frequency frequency_ = Frequency::Monthly;
};

}  // namespace corvane
