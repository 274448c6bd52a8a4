// PricingContext: the one object through which market data reaches the pricers. It holds
// the raw market (quotes, fixings, FX rates, scenarios), the configurations of what is
// built from it, the collateral convention and, once initialised, the built elements; it
// answers every pricer's market-data request. Builder operations only store inputs;
// initialize() builds, stage by stage.
//
//   auto context = PricingContext().with_quote_store(quotes).with_curve_configurations(curves);
//   context.initialize();  // "bootstrapping discount curves: ..." when a curve fails
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "context/constructed_element_store.hpp"
#include "context/market_data_provider.hpp"
#include "context/pricer_configuration.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "quotes/fixing_store.hpp"
#include "quotes/fx_store.hpp"
#include "quotes/level.hpp"
#include "quotes/quote_store.hpp"
#include "quotes/scenario.hpp"
#include "rates/credit_curve_configuration.hpp"
#include "rates/curve_configuration.hpp"
#include "simulations/simulation_configuration.hpp"
#include "volatility/volatility_cube_configuration.hpp"
#include "volatility/volatility_surface_configuration.hpp"

namespace corvane {

struct CurveResolution;
class EquityQuoteCurrencies;

class PricingContext final : public MarketDataProvider {
 public:
  // An empty market dated 1970-01-01 (the epoch, the date of an empty quote store),
  // collateral SOFR in USD, quote level Mid.
  PricingContext();

  // Each replaces one input (the CSA policy two) and keeps the built elements until the
  // next initialize. A new quote store or scenario list also drops the shocked quotes; any
  // input the curve resolution reads drops the kept resolution.
  [[nodiscard]] PricingContext with_quote_store(QuoteStore quote_store) &&;
  [[nodiscard]] PricingContext with_fixing_store(FixingStore fixing_store) &&;
  [[nodiscard]] PricingContext with_fx_store(FxStore fx_store) &&;
  [[nodiscard]] PricingContext with_scenarios(std::vector<Scenario> scenarios) &&;
  [[nodiscard]] PricingContext with_csa_policy(const SingleCurveCSADiscountPolicy& policy) &&;
  [[nodiscard]] PricingContext with_curve_configurations(std::vector<CurveConfiguration> configurations) &&;
  [[nodiscard]] PricingContext with_credit_curve_configurations(
      std::vector<CreditCurveConfiguration> configurations) &&;
  [[nodiscard]] PricingContext with_volatility_surface_configurations(
      std::vector<VolatilitySurfaceConfiguration> configurations) &&;
  [[nodiscard]] PricingContext with_volatility_cube_configurations(
      std::vector<VolatilityCubeConfiguration> configurations) &&;
  [[nodiscard]] PricingContext with_pricer_configurations(std::vector<PricerConfiguration> configurations) &&;
  [[nodiscard]] PricingContext with_simulation_configurations(std::vector<SimulationConfiguration> configurations) &&;

  // Assigned by the caller right after construction.
  Level quote_level = Level::Mid;

  SingleCurveCSADiscountPolicy csa_policy() const { return {collateral_index_, collateral_currency_}; }
  // The first configuration of `type` in list order, validated or not; null when none.
  const PricerConfiguration* pricer_configuration(InstrumentType type) const;

  // The staged construction. Each stage's failure is wrapped in its stage text:
  // "validating pricer configuration for {type}" (or InvalidValue "Duplicate pricer
  // configuration for instrument type {type}"), "applying market scenario",
  // "bootstrapping discount curves", "bootstrapping credit curves", "initializing
  // volatility surfaces", "initializing volatility cubes", "building Monte Carlo
  // simulations". What earlier stages
  // built stays; elements are replaced index by index, never cleared.
  void initialize();

  MarketData handle_request(const MarketDataRequest& request) const override;
  std::optional<MarketData> try_handle_request(const MarketDataRequest& request) const override;
  // The reference date of the unshocked quote store.
  Date evaluation_date() const override { return quote_store_.reference_date(); }

  const QuoteStore& quote_store() const { return quote_store_; }
  const FixingStore& fixing_store() const { return fixing_store_; }
  const FxStore& fx_store() const { return fx_store_; }
  const std::vector<Scenario>& scenarios() const { return scenarios_; }
  const std::vector<CurveConfiguration>& curve_configurations() const { return curve_configurations_; }
  const std::vector<CreditCurveConfiguration>& credit_curve_configurations() const {
    return credit_curve_configurations_;
  }
  const std::vector<VolatilitySurfaceConfiguration>& volatility_surface_configurations() const {
    return volatility_surface_configurations_;
  }
  const std::vector<VolatilityCubeConfiguration>& volatility_cube_configurations() const {
    return volatility_cube_configurations_;
  }
  const std::vector<PricerConfiguration>& pricer_configurations() const { return pricer_configurations_; }
  const std::vector<SimulationConfiguration>& simulation_configurations() const {
    return simulation_configurations_;
  }
  const std::optional<QuoteStore>& scenario_quote_store() const { return scenario_quote_store_; }
  // The shocked quotes when the last initialize made them, else the quote store: what
  // every construction stage reads.
  const QuoteStore& effective_quote_store() const {
    return scenario_quote_store_ ? *scenario_quote_store_ : quote_store_;
  }
  const ConstructedElementStore& constructed_elements() const { return constructed_elements_; }
  // Leaving a priced block drops the elements this way; views holding them keep theirs.
  void replace_constructed_elements(ConstructedElementStore elements) { constructed_elements_ = std::move(elements); }

 private:
  // What handle_request answers from.
  MarketDataSources market_data_sources() const;
  void apply_scenarios();
  void build_discount_curves();
  void build_credit_curves();
  void build_volatility_surfaces();
  void build_volatility_cubes();
  void build_simulations();

  QuoteStore quote_store_;
  FixingStore fixing_store_;
  FxStore fx_store_;
  std::vector<Scenario> scenarios_;
  MarketIndex collateral_index_;
  Currency collateral_currency_;
  std::vector<CurveConfiguration> curve_configurations_;
  std::vector<CreditCurveConfiguration> credit_curve_configurations_;
  std::vector<VolatilitySurfaceConfiguration> volatility_surface_configurations_;
  std::vector<VolatilityCubeConfiguration> volatility_cube_configurations_;
  std::vector<PricerConfiguration> pricer_configurations_;
  std::vector<SimulationConfiguration> simulation_configurations_;
  ConstructedElementStore constructed_elements_;
  std::optional<QuoteStore> scenario_quote_store_;
  // What the quote store's option quotes say of each equity's currency, made with the store:
  // from the unshocked quotes, since a scenario moves levels, never the currency a quote
  // names. Never changed once made, so copies of a context share it.
  std::shared_ptr<const EquityQuoteCurrencies> equity_quote_currencies_;
  // The curve configurations resolved by an earlier initialize, kept while the inputs they
  // came from stay: every builder operation on those inputs drops them, and a changed
  // quote level resolves again. Never changed once made, so copies of a context share it.
  std::shared_ptr<const CurveResolution> curve_resolution_;
};

}  // namespace corvane
