// SimulationBuilder: the plain Monte Carlo simulations of a pricing context, one per
// configuration: the date grid from the evaluation date to the horizon, the model on a
// plain copy of the index's discount curve (fixed or calibrated), the paths, and the
// simulation over AD numbers.
//
//   auto built = SimulationBuilder::build(configurations, {store.discount_curves,
//                                          store.volatility_elements(), quotes, fixings, Level::Mid});
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "indices/market_index.hpp"
#include "models/hull_white_calibration_quality.hpp"
#include "quotes/fixing_store.hpp"
#include "quotes/level.hpp"
#include "quotes/quote_store.hpp"
#include "rates/curve_elements.hpp"
#include "simulations/monte_carlo_simulation.hpp"
#include "simulations/simulation_configuration.hpp"
#include "volatility/volatility_elements.hpp"

namespace corvane {

// What the simulations are built from; every reference must outlive the build only.
struct SimulationMarket {
  const std::unordered_map<MarketIndex, DiscountCurveElement>& discount_curves;
  VolatilityElementsView volatilities;
  const QuoteSelector& quotes;
  const FixingStore& fixings;
  Level level = Level::Mid;
};

struct BuiltSimulation {
  std::shared_ptr<ADMonteCarloSimulationElement> simulation;
  // The calibration's instruments, for a calibrated Hull-White model only.
  std::optional<std::vector<HullWhiteCalibrationRecord>> calibration_records;
};

class SimulationBuilder {
 public:
  // By index. One simulation is built per index: a configuration listed again unchanged is
  // taken once, and two different ones of one index are refused before any is built:
  // InvalidValue "duplicate SimulationConfiguration for 'SOFR', differing in `model` and
  // `horizon`; give each simulation one configuration". The first error ends the build and
  // nothing is returned. Errors of its own: InvalidValue "Simulation
  // for {index} has no paths: n_paths must be positive (1000 when it is left out)",
  // "Simulation for {index} has frequency OtherFrequency, which spaces no date grid", "Simulation for
  // {index} has an empty date grid", "Gaussian short-rate sigma must be finite and
  // non-negative, got {}", "Hull-White alpha must be finite, got {}", "Lognormal
  // volatility must be finite and non-negative, got {}", the size cap of generate_paths;
  // NotFound "Discount curve not found for index {index}", "Fixings of index {index} for
  // date {date} not found in fixings data.". Errors of the schedule, the curve copy, the
  // calibrations, the LGM model and the generators pass unchanged.
  static std::unordered_map<MarketIndex, BuiltSimulation> build(const std::vector<SimulationConfiguration>& configurations,
                                                                 const SimulationMarket& market);
  static BuiltSimulation build_one(const SimulationConfiguration& configuration, const SimulationMarket& market);
};

}  // namespace corvane
