// The C++ object behind a Python Simulation: a read-only view of one built Monte Carlo
// simulation of a pricing context. It shares the simulation (alive while the view is, also
// after the context is left) and keeps the calibration records it was built with.
//
//   py::object view = py::cast(SimulationView{element.market_index(), element.handle(), element.calibration_records, ThreadBound()});
#pragma once

#include <memory>
#include <vector>

#include "indices/market_index.hpp"
#include "lib/thread_bound.hpp"
#include "models/hull_white_calibration_quality.hpp"
#include "simulations/monte_carlo_simulation.hpp"

namespace corvane {

struct SimulationView {
  MarketIndex market_index;
  std::shared_ptr<ADMonteCarloSimulationElement> simulation;
  // Null unless the simulation's Hull-White model was calibrated.
  std::shared_ptr<const std::vector<HullWhiteCalibrationRecord>> calibration_records;
  ThreadBound bound;
};

}  // namespace corvane
