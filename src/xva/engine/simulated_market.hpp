// SimulatedMarket: what an XVA run simulates, frozen from a pricing context into plain
// numbers once per run: the curves of the configured models and their resolved LGM
// parameters, which rate factor each curve moves with (its currency's, by that factor's
// law), the stored FX rates each FX model's spot derives from and the curve its forward
// grows on, and the credit and discount curves the measures read. It refuses, before any
// path, a configuration it cannot simulate, saying what to add or write instead; and it
// builds each worker's LGM market over Dual from the snapshots, its inputs labelled leaves
// of the worker's tape.
//
//   SimulatedMarket market = SimulatedMarket::create(context, config);
//   market.check_requests(requests, netting_sets);  // what a claim asks for is simulated
//   market.with_model(dates, requests, request_dates, body);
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
#include "xva/engine/lgm_resolved_params.hpp"
#include "xva/engine/xva_engine_config.hpp"
#include "xva/engine/xva_model_setup.hpp"
#include "xva/netting_set.hpp"

namespace corvane {

class PricingContext;
class LgmMarketModel;

class SimulatedMarket {
 public:
  // Fails with the first configuration error: XvaEngineConfig::validate's first, then the
  // texts in simulated_market.cpp. The base currency's rate factor is the base curve's; an
  // FX model's currency's is its first LgmModelConfig of a rate index of that currency with
  // its own lambda and parameter_source. Every other curve moves with the factor of its
  // currency by that factor's law (with `driver`, or with the factor's own parameters), else
  // is refused here, before any path; so is an FX model without a rate model of its
  // currency. Each FX spot grows on the curve the context discounts its currency on under
  // the base collateral (the EUR/USD collateral curve for EUR under USD), where the context
  // has it.
  static SimulatedMarket create(const PricingContext& context, XvaEngineConfig config);

  // Every request of a run is answered by the market: the first that is not fails as the
  // first claim asking for it (a NettingSetFailure naming the set and the trade), with what
  // to add for it.
  void check_requests(std::span<const SimulationRequest> requests, const NettingSets& netting_sets) const;

  // Each simulated curve's model (the base curve's first) keeps its paths within what a
  // double carries on every one of the run's dates, as its lambda and sigmas show before any
  // path: InvalidValue "XVA paths on {date} are beyond what a double carries: ..." naming the
  // model and what to change (models/lgm/lgm_numeraire_range.hpp), for the first date it is
  // not.
  void check_numeraire(std::span<const Date> dates) const;

  // One worker's market on its tape: the simulated curves, the rate components, the FX
  // components, answering `requests` (each on its date in `request_dates` where it has one,
  // else on every date before its payment) on `dates`, those flagged in `branches` branches
  // of the path (LgmMarketModel::set_branching_evaluation_dates); then the body.
  void with_model(std::span<const Date> dates, const std::vector<bool>& branches,
                  std::span<const SimulationRequest> requests, std::span<const std::optional<Date>> request_dates,
                  const XvaModelSetup::Body& body) const;

  // The rate components of one market, in the order the market model receives them: every
  // curve that is no factor with its driver, sharing the sigmas of the factor it follows.
  void add_rate_models(const std::vector<std::pair<MarketIndex, const DiscountTermStructure<Dual>*>>& curves,
                       LabelledInputs& inputs, LgmMarketModel& model) const;

  const MarketIndex& base_index() const { return base_index_; }
  Currency base_currency() const { return base_currency_; }
  // Whether a currency's flows are simulated: the base currency's and each FX model's.
  bool simulates_currency(Currency currency) const {
    return currency == base_currency_ || fx_spot_chains_.contains(currency);
  }
  const IndexMap<CurveSnapshot>& curve_snapshots() const { return curve_snapshots_; }
  const IndexMap<LgmResolvedParams>& model_params() const { return model_params_; }
  const IndexMap<CreditCurveSnapshot>& credit_curves() const { return credit_curves_; }
  const IndexMap<CurveSnapshot>& discount_curves() const { return discount_curves_; }
  const FixingStore& fixings() const { return fixings_; }
  std::uint64_t n_paths() const { return n_paths_; }
  Date evaluation_date() const { return evaluation_date_; }
  Frequency frequency() const { return frequency_; }

 private:
  SimulatedMarket(MarketIndex base_index, Currency base_currency)
      : base_index_(std::move(base_index)), base_currency_(base_currency) {}

  // Each simulated currency's rate factor: the base curve's for the base currency, and for
  // each FX model's currency its first LgmModelConfig of a rate index of that currency with
  // its own lambda and parameter_source. An FX model without one is refused, naming the
  // config to add or to give its own law.
  void choose_rate_factors(const PricingContext& context, std::span<const FxModelConfig> fx_configs,
                           std::span<const LgmModelConfig> model_configs);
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

  std::vector<FxModelConfig> fx_configs_;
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
  // (FxStore::find_fx_chain); its keys are the currencies simulated besides the base.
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
