/*
 * Holds the quotes, fixings, FX rates and configurations of a market, builds curves, volatilities
 * and simulations from them, and answers data requests from the result. The setters replace inputs
 * and discard certain results derived from them; nothing is rebuilt until initialize() runs. That
 * call works through stages in which later ones read what earlier ones stored, so their order
 * matters. Requests then read the stored elements without building anything, which means a changed
 * input shows in the elements after the next initialize().
 */
#include "context/pricing_context.hpp"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quotes/equity_quote_currencies.hpp"
#include "rates/bootstrapping/credit_curve_bootstrapper.hpp"
#include "rates/bootstrapping/multi_curve_bootstrapper.hpp"
#include "simulations/monte_carlo_simulation.hpp"
#include "simulations/simulation_builder.hpp"
#include "utils/cv_error.hpp"
#include "volatility/volatility_cube_builder.hpp"
#include "volatility/volatility_surface_builder.hpp"

namespace corvane {

// A fresh context has a placeholder quote store dated 1 January 1970 and collateral in USD on
// SOFR, until the setters replace them.
PricingContext::PricingContext()
    : quote_store_(Date(1970, 1, 1)), collateral_index_(MarketIndexKind::SOFR), collateral_currency_(Currency::USD) {}

PricingContext PricingContext::with_quote_store(QuoteStore quote_store) && {
  quote_store_ = std::move(quote_store);
  // Derived from the unshocked quotes, as the store is the one just assigned. The const object
  // sits behind a shared pointer, so copies of the pointer can share it without rebuilding it.
  equity_quote_currencies_ = std::make_shared<const EquityQuoteCurrencies>(quote_store_);
  // The resolved instruments and the shocked copy both came from the former quotes, and keeping
  // either would mix two markets.
  curve_resolution_.reset();
  scenario_quote_store_.reset();
  return std::move(*this);
}

PricingContext PricingContext::with_fixing_store(FixingStore fixing_store) && {
  fixing_store_ = std::move(fixing_store);
  return std::move(*this);
}

PricingContext PricingContext::with_fx_store(FxStore fx_store) && {
  fx_store_ = std::move(fx_store);
  // The resolving bootstrapper is constructed with the FX store, so instruments resolved with the
  // former rates are dropped.
  curve_resolution_.reset();
  return std::move(*this);
}

PricingContext PricingContext::with_scenarios(std::vector<Scenario> scenarios) && {
  scenarios_ = std::move(scenarios);
  curve_resolution_.reset();
  // The shocked copy reflects the former scenarios; the next apply_scenarios() makes a new one if
  // the list is not empty.
  scenario_quote_store_.reset();
  return std::move(*this);
}

// Takes just the collateral index and currency from the policy, which build_discount_curves()
// later turns into its own discount policy.
PricingContext PricingContext::with_csa_policy(const SingleCurveCSADiscountPolicy& policy) && {
  collateral_index_ = policy.collateral_index();
  collateral_currency_ = policy.collateral_currency();
  curve_resolution_.reset();
  return std::move(*this);
}

PricingContext PricingContext::with_curve_configurations(std::vector<CurveConfiguration> configurations) && {
  curve_configurations_ = std::move(configurations);
  curve_resolution_.reset();
  return std::move(*this);
}

PricingContext PricingContext::with_credit_curve_configurations(
    std::vector<CreditCurveConfiguration> configurations) && {
  credit_curve_configurations_ = std::move(configurations);
  return std::move(*this);
}

PricingContext PricingContext::with_volatility_surface_configurations(
    std::vector<VolatilitySurfaceConfiguration> configurations) && {
  volatility_surface_configurations_ = std::move(configurations);
  return std::move(*this);
}

PricingContext PricingContext::with_volatility_cube_configurations(
    std::vector<VolatilityCubeConfiguration> configurations) && {
  volatility_cube_configurations_ = std::move(configurations);
  return std::move(*this);
}

// Stored unchecked: an incompatible pricer or a duplicate type is reported by initialize(), not
// here.
PricingContext PricingContext::with_pricer_configurations(std::vector<PricerConfiguration> configurations) && {
  pricer_configurations_ = std::move(configurations);
  return std::move(*this);
}

PricingContext PricingContext::with_simulation_configurations(std::vector<SimulationConfiguration> configurations) && {
  simulation_configurations_ = std::move(configurations);
  return std::move(*this);
}

const PricerConfiguration* PricingContext::pricer_configuration(InstrumentType type) const {
  return find_pricer_configuration(pricer_configurations_, type);
}

void PricingContext::apply_scenarios() {
  if (scenarios_.empty()) {
    // Clears a copy left by an earlier run, so that shocked quotes do not outlive their scenarios.
    scenario_quote_store_.reset();
    return;
  }
  // Always from the unshocked quotes, so initialising twice does not shock twice; a failure
  // leaves the previous shocked copy in place.
  QuoteStore shocked = quote_store_;
  try {
    // Scenarios accumulate in list order on one working copy, so the second sees the quotes as the
    // first left them.
    for (const Scenario& scenario : scenarios_) scenario.apply(shocked);
  } catch (const CvError& e) {
    throw CvError::context("applying market scenario", e);
  }
  scenario_quote_store_ = std::move(shocked);
}

void PricingContext::build_discount_curves() {
  // Fixed-income legs are discounted on their own discount index; everything else under
  // the context's collateral convention.
  const BootstrapDiscountPolicy policy(collateral_index_, collateral_currency_);
  // Filled outside the element store, so a failed bootstrap leaves the curves of earlier runs as
  // they were.
  std::unordered_map<MarketIndex, DiscountCurveElement> curves;
  try {
    const MultiCurveBootstrapper bootstrapper(curve_configurations_, policy, fx_store_, fixing_store_);
    // The instruments come out the same for the same inputs; only a successful resolution
    // is kept, so a failing one fails again the same way on the next run.
    if (!curve_resolution_ || curve_resolution_->level != quote_level) {
      curve_resolution_ =
          std::make_shared<const CurveResolution>(bootstrapper.resolve(effective_quote_store(), quote_level));
    }
    curves = bootstrapper.bootstrap(*curve_resolution_, effective_quote_store());
  } catch (const CvError& e) {
    throw CvError::context("bootstrapping discount curves", e);
  }
  // Replaces the curve of an index already stored and adds the others. Nothing is erased, so a
  // curve from an earlier run stays when its index is no longer built.
  for (auto& [index, element] : curves) constructed_elements_.discount_curves.insert_or_assign(index, std::move(element));
}

// Runs after the discount stage, over the discount curves this run (and earlier runs)
// left in the store. A failure adds no credit curve at all, not even those of the
// configurations before the failing one.
void PricingContext::build_credit_curves() {
  // With nothing configured the stage returns at once, leaving any credit curves of earlier runs
  // in the store.
  if (credit_curve_configurations_.empty()) return;
  std::unordered_map<MarketIndex, CreditCurveElement> curves;
  try {
    curves = CreditCurveBootstrapper(credit_curve_configurations_)
                 .bootstrap(effective_quote_store(), quote_level, constructed_elements_.discount_curves);
  } catch (const CvError& e) {
    throw CvError::context("bootstrapping credit curves", e);
  }
  for (auto& [index, element] : curves) constructed_elements_.credit_curves.insert_or_assign(index, std::move(element));
}

// Surfaces and cubes read the shocked quotes like the curves, so a scenario on volatility
// quotes moves their nodes. A failure adds none of this run's surfaces (or cubes).
void PricingContext::build_volatility_surfaces() {
  if (volatility_surface_configurations_.empty()) return;
  std::unordered_map<MarketIndex, VolatilitySurfaceElement> surfaces;
  try {
    surfaces = VolatilitySurfaceBuilder::build(volatility_surface_configurations_, effective_quote_store(), quote_level);
  } catch (const CvError& e) {
    throw CvError::context("initializing volatility surfaces", e);
  }
  // Reached after the whole batch has been built, so the stored surfaces change together or not at
  // all on a builder error.
  for (auto& [index, element] : surfaces) {
    constructed_elements_.volatility_surfaces.insert_or_assign(index, std::move(element));
  }
}

void PricingContext::build_volatility_cubes() {
  if (volatility_cube_configurations_.empty()) return;
  std::unordered_map<MarketIndex, VolatilityCubeElement> cubes;
  try {
    cubes = VolatilityCubeBuilder::build(volatility_cube_configurations_, effective_quote_store(), quote_level);
  } catch (const CvError& e) {
    throw CvError::context("initializing volatility cubes", e);
  }
  for (auto& [index, element] : cubes) constructed_elements_.volatility_cubes.insert_or_assign(index, std::move(element));
}

// Draws on the stored discount curves and volatility elements as well as quotes and fixings, which
// is why it is the last stage. Elements from earlier runs that are still stored are passed to the
// builder too.
void PricingContext::build_simulations() {
  if (simulation_configurations_.empty()) return;
  std::unordered_map<MarketIndex, BuiltSimulation> simulations;
  try {
    simulations = SimulationBuilder::build(
        simulation_configurations_, {constructed_elements_.discount_curves, constructed_elements_.volatility_elements(),
                                     effective_quote_store(), fixing_store_, quote_level});
  } catch (const CvError& e) {
    throw CvError::context("building Monte Carlo simulations", e);
  }
  for (auto& [index, built] : simulations) {
    // Stays null for a simulation that came without calibration records, which keeps that case
    // distinct from an empty list. Otherwise the records are moved into shared, read-only storage.
    std::shared_ptr<const std::vector<HullWhiteCalibrationRecord>> records;
    if (built.calibration_records) {
      records = std::make_shared<const std::vector<HullWhiteCalibrationRecord>>(std::move(*built.calibration_records));
    }
    constructed_elements_.simulations.insert_or_assign(
        index, MonteCarloSimulationElement(index, std::move(built.simulation), std::move(records)));
  }
}

// Pricer configurations are checked first, so a bad one fails before any market data is touched.
// Shocks come next because the stages after them read the effective quotes; credit curves need the
// discount curves, and simulations need the curves and volatilities. An exception stops the
// sequence: finished stages keep their results in the context and later ones do not run.
void PricingContext::initialize() {
  validate_pricer_configurations(pricer_configurations_);
  apply_scenarios();
  build_discount_curves();
  build_credit_curves();
  build_volatility_surfaces();
  build_volatility_cubes();
  build_simulations();
}

// The result borrows from this context through references, a span and raw pointers, so it must be
// used while the context is alive and unmodified; the request methods build it afresh for each
// call. The equity currencies pointer is null until a quote store has been set, and then no equity
// currency is refused.
MarketDataSources PricingContext::market_data_sources() const {
  return {constructed_elements_,    fixing_store_,     fx_store_,
          pricer_configurations_,   quote_level,       &effective_quote_store(),
          evaluation_date(),        equity_quote_currencies_.get()};
}

MarketData PricingContext::handle_request(const MarketDataRequest& request) const {
  return answer_market_data_request(request, market_data_sources());
}

// Uses the same sources as handle_request, so the two differ in how a missing element or FX rate
// is reported and not in the data they see.
std::optional<MarketData> PricingContext::try_handle_request(const MarketDataRequest& request) const {
  return try_answer_market_data_request(request, market_data_sources());
}

}  // namespace corvane
