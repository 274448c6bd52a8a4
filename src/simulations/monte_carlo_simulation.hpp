// MonteCarloSimulation: the read side of a generated simulation, one state variable of one
// market index on a grid of dates; and ADMonteCarloSimulationElement, what a pricing
// context's simulation element holds: the simulation over AD numbers with the Pillars
// operations every market element offers.
//
//   const auto& paths = simulation.path();   // paths[p][i]: path p at dates()[i]
#pragma once

#include <cstdint>
#include <vector>

#include "ad/dual.hpp"
#include "indices/market_index.hpp"
#include "rates/pillars.hpp"
#include "time/date.hpp"

namespace corvane {

template <class Number>
class MonteCarloSimulation {
 public:
  virtual ~MonteCarloSimulation() = default;

  // Every path, one value per grid date in grid order.
  virtual const std::vector<std::vector<Number>>& path() const = 0;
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

class ADMonteCarloSimulationElement : public MonteCarloSimulation<Dual>, public Pillars {};

}  // namespace corvane
