// MonteCarloSimulation: the read side of a generated simulation, one state variable of one
// market index on a grid of dates; and ADMonteCarloSimulationElement, what a pricing
// context's simulation element holds: the simulation with the Pillars operations every
// market element offers.
//
//   const double first = simulation.values()[p][0];   // path p at dates()[0]
//   const Dual same = simulation.path()[p][0];          // the same as an AD number
#pragma once

#include <cstdint>
#include <vector>

#include "indices/market_index.hpp"
#include "rates/pillars.hpp"
#include "simulations/ad_paths.hpp"
#include "simulations/simulated_paths.hpp"
#include "time/date.hpp"

namespace corvane {

class MonteCarloSimulation {
 public:
  virtual ~MonteCarloSimulation() = default;

  // Every path, one value per grid date in grid order, as plain numbers in one block.
  virtual const SimulatedPaths& values() const = 0;
  // The same as AD numbers.
  virtual AdPaths path() const = 0;
  virtual std::uint64_t n_paths() const = 0;
  // The grid: dates after the evaluation date, increasing.
  virtual const std::vector<Date>& dates() const = 0;
  // The mean step in years: the last grid time over the number of grid dates.
  virtual double dt() const = 0;
  virtual MarketIndex market_index() const = 0;

 protected:
  MonteCarloSimulation() = default;
  MonteCarloSimulation(const MonteCarloSimulation&) = default;
  MonteCarloSimulation& operator=(const MonteCarloSimulation&) = default;
};

class ADMonteCarloSimulationElement : public MonteCarloSimulation, public Pillars {};

}  // namespace corvane
