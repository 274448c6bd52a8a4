/*
 * Turns each simulation configuration into generated paths wrapped in a shared simulation. The
 * clock is chosen first, because the grid times and the plain curve copy must both be measured on
 * it; the model is then set up on that curve and handed to its path generator. One function per
 * model kind does the last part, and each returns its values in the same small struct. The dates
 * and values are moved into the finished simulation at the end, while the model and the curve copy
 * live only for the build.
 */
#include "simulations/simulation_builder.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "indices/one_configuration_per_index.hpp"
#include "models/brownian_motion.hpp"
#include "models/hull_white.hpp"
#include "models/hull_white_clock.hpp"
#include "models/lgm/lgm_components.hpp"
#include "rates/plain_curve.hpp"
#include "simulations/generate_paths.hpp"
#include "simulations/generated_monte_carlo_simulation.hpp"
#include "simulations/path_generator.hpp"
#include "time/schedule.hpp"
#include "utils/cv_error.hpp"
#include "utils/number_text.hpp"
#include "volatility/black_term_volatility.hpp"
#include "volatility/volatility_source.hpp"

namespace corvane {
namespace {

// Both vectors have the same length and order: times[i] is the year fraction from evaluation_date
// to dates[i] on the chosen clock. The evaluation date itself is not among the dates.
struct Grid {
  Date evaluation_date;
  std::vector<Date> dates;
  std::vector<double> times;
};

Grid date_grid(const SimulationConfiguration& configuration, Date evaluation_date, DayCounter clock) {
  const std::string index = configuration.market_index.to_string();
  // The schedule builder has no tenor for it and would only say "Invalid frequency".
  if (configuration.frequency == Frequency::OtherFrequency) {
    throw CvError::invalid_value("Simulation for " + index +
                                 " has frequency OtherFrequency, which spaces no date grid");
  }
  // The horizon's sign is not checked here. One that leaves no date after the evaluation date ends
  // in the schedule's own error or in the empty grid error below.
  const Date end = evaluation_date + configuration.horizon;
  const Schedule schedule = MakeSchedule(evaluation_date, end).with_frequency(configuration.frequency).build();
  Grid grid{evaluation_date, {}, {}};
  for (const Date d : schedule.dates()) {
    // The start of the schedule is dropped because its time would be zero and a path's first step
    // runs from it. A schedule of 15 January, 15 February and 15 March leaves two grid dates.
    if (d > evaluation_date) grid.dates.push_back(d);
  }
  // Later code calls times.back() and divides by the number of times, so an empty grid must not
  // get past this point.
  if (grid.dates.empty()) throw CvError::invalid_value("Simulation for " + index + " has an empty date grid");
  grid.times.reserve(grid.dates.size());
  for (const Date d : grid.dates) grid.times.push_back(clock.year_fraction(evaluation_date, d));
  return grid;
}

// A rate model calibrated to swaptions or caplets runs on the Hull-White clock its sigmas
// were solved on; any other model on the configuration's day counter.
DayCounter model_clock(const SimulationConfiguration& configuration) {
  const ModelConfiguration& model = configuration.model;
  // Each accessor gives null when the configuration holds another model, hence the test before
  // each use. A Brownian motion matches neither and stays on the day counter even when it is
  // calibrated.
  const bool calibrated = (model.hull_white() != nullptr && model.hull_white()->parameter_source.calibration()) ||
                          (model.lgm() != nullptr && model.lgm()->parameter_source.calibration());
  return calibrated ? kHullWhiteClock : configuration.day_counter;
}

// Zero passes and gives paths without noise. The finiteness test is needed beside the sign test
// because a NaN compares false with zero.
void require_sigma(double sigma) {
  if (!std::isfinite(sigma) || sigma < 0.0) {
    throw CvError::invalid_value("Gaussian short-rate sigma must be finite and non-negative, got " +
                                 display_number_text(sigma));
  }
}

// The model's type picks the PathGenerator specialization, whose constructor does the work that
// depends on the grid once, before any path is drawn.
template <class Model>
SimulatedPaths paths_of(const Model& model, const Grid& grid,
                                          const SimulationConfiguration& configuration) {
  return generate_paths(PathGenerator<Model>(model, grid.times), configuration.n_paths, configuration.seed);
}

// The values start as a block of no paths because SimulatedPaths has no default constructor. The
// records stay empty unless a Hull-White calibration fills them.
struct Paths {
  SimulatedPaths values{0, 0};
  std::optional<std::vector<HullWhiteCalibrationRecord>> calibration_records;
};

Paths hull_white_paths(const ModelConfiguration::HullWhite& configuration, const InterestRatesTermStructure<double>& curve,
                       const Grid& grid, const SimulationConfiguration& simulation, const SimulationMarket& market) {
  // A NaN or infinite mean reversion would make every path NaN.
  if (!std::isfinite(configuration.alpha)) {
    throw CvError::invalid_value("Hull-White alpha must be finite, got " + display_number_text(configuration.alpha));
  }
  // The model keeps the address of the curve, so the curve must outlive it. Here the model ends
  // with this function, and the curve belongs to build_one.
  HullWhite model{std::nullopt, std::nullopt, &curve, configuration.alpha};
  Paths out;
  if (const GaussianRateModelParameters* fixed = configuration.parameter_source.fixed_parameters()) {
    require_sigma(fixed->sigma);
    model = std::move(model).with_constant_volatility(fixed->sigma);
  } else {
    // Reached only when there are no fixed parameters, so the source is taken to hold a
    // calibration and is dereferenced without a test.
    model.calibrate_with_configuration(*configuration.parameter_source.calibration(), market.volatilities,
                                       market.quotes, curve, market.level);
    if (model.calibration_quality) out.calibration_records = model.calibration_quality->records;
  }
  out.values = paths_of(model, grid, simulation);
  return out;
}

Paths brownian_paths(const ModelConfiguration::BrownianMotion& configuration,
                     const InterestRatesTermStructure<double>& curve, const Grid& grid,
                     const SimulationConfiguration& simulation, const SimulationMarket& market) {
  // The spot is the fixing of the evaluation date itself, never an earlier one.
  const double spot = market.fixings.fixing(simulation.market_index, grid.evaluation_date);
  const double horizon = grid.times.back();
  // The one flat rate that gives back the curve's discount factor at the last grid time: a factor
  // of 0.95 at 2 years gives -ln(0.95) / 2, about 0.0256. Earlier dates use this same rate, not
  // the curve's own.
  const double rate = -std::log(curve.discount_factor_from_time(horizon)) / horizon;
  BrownianMotion model{spot, rate, configuration.dividend_rate, nullptr};
  if (const LognormalModelParameters* fixed = configuration.parameter_source.fixed_parameters()) {
    if (!std::isfinite(fixed->volatility) || fixed->volatility < 0.0) {
      throw CvError::invalid_value("Lognormal volatility must be finite and non-negative, got " +
                                   display_number_text(fixed->volatility));
    }
    model.volatility = std::make_unique<ConstantVolatility>(fixed->volatility);
  } else {
    // The volatility is bootstrapped on the configuration's day counter, which is also the grid's
    // clock for this model, so its pillars and the path times are on one scale.
    model.volatility = std::make_unique<PiecewiseConstantVolatility>(bootstrap_black_term_volatility(
        *configuration.parameter_source.calibration(), market.volatilities, grid.evaluation_date,
        simulation.day_counter));
  }
  return {paths_of(model, grid, simulation), std::nullopt};
}

Paths lgm_paths(const InterestRatesTermStructure<double>& curve, const Grid& grid,
                const SimulationConfiguration& simulation, const SimulationMarket& market) {
  // Takes the whole model configuration, so fixed and calibrated parameters are both resolved
  // inside the call. No calibration records are passed on for this model.
  const auto model = LgmRateModel<double>::from_configuration(simulation.model, curve, market.volatilities,
                                                              market.quotes, market.level);
  return {paths_of(model, grid, simulation), std::nullopt};
}

}  // namespace

BuiltSimulation SimulationBuilder::build_one(const SimulationConfiguration& configuration,
                                             const SimulationMarket& market) {
  // No path measures nothing: a mean over none would be NaN, and a script or an XVA run
  // refuses zero paths too.
  if (configuration.n_paths == 0) {
    throw CvError::invalid_value("Simulation for " + configuration.market_index.to_string() +
                                 " has no paths: n_paths must be positive (1000 when it is left out)");
  }
  const DayCounter clock = model_clock(configuration);
  Grid grid = date_grid(configuration, market.quotes.reference_date(), clock);
  const auto curve_element = market.discount_curves.find(configuration.market_index);
  if (curve_element == market.discount_curves.end()) {
    throw CvError::not_found("Discount curve not found for index " + configuration.market_index.to_string());
  }
  // Copied on the same clock as the grid, so that a time handed to the curve means the date it was
  // computed from.
  const DiscountTermStructure<double> curve = plain_discount_curve(curve_element->second, clock);

  Paths paths;
  if (const auto* hull_white = configuration.model.hull_white()) {
    paths = hull_white_paths(*hull_white, curve, grid, configuration, market);
  } else if (const auto* brownian = configuration.model.brownian_motion()) {
    paths = brownian_paths(*brownian, curve, grid, configuration, market);
  } else {
    // Whatever is neither Hull-White nor Brownian motion is handled as LGM, so a new model kind
    // needs its own branch before this one.
    paths = lgm_paths(curve, grid, configuration, market);
  }

  // The average step, not the length of a particular one: twelve monthly times ending at 1.0 give
  // about 0.0833, though the months differ in length.
  const double dt = grid.times.back() / static_cast<double>(grid.times.size());
  auto simulation = std::make_shared<GeneratedMonteCarloSimulation>(
      std::move(grid.dates), configuration.market_index, std::move(paths.values), configuration.n_paths, dt);
  return {std::move(simulation), std::move(paths.calibration_records)};
}

std::unordered_map<MarketIndex, BuiltSimulation> SimulationBuilder::build(
    const std::vector<SimulationConfiguration>& configurations, const SimulationMarket& market) {
  std::unordered_map<MarketIndex, BuiltSimulation> out;
  // The check for duplicates runs over the whole list before the first pass of the loop, so a
  // conflict costs no simulation. It also leaves one entry per index, so the emplace below does
  // not meet a key twice.
  for (const SimulationConfiguration& configuration :
       one_configuration_per_index(configurations, "SimulationConfiguration", "simulation")) {
    out.emplace(configuration.market_index, build_one(configuration, market));
  }
  return out;
}

}  // namespace corvane
