#include "simulations/generated_monte_carlo_simulation.hpp"

#include <utility>

namespace corvane {

GeneratedMonteCarloSimulation::GeneratedMonteCarloSimulation(std::vector<Date> dates, MarketIndex market_index,
                                                             const SimulatedPaths& paths,
                                                             std::uint64_t n_paths, double dt)
    : dates_(std::move(dates)), market_index_(std::move(market_index)), n_paths_(n_paths), dt_(dt) {
  paths_.reserve(paths.size());
  for (std::size_t p = 0; p < paths.size(); ++p) {
    std::vector<Dual>& out = paths_.emplace_back();
    out.reserve(paths.n_dates());
    for (const double x : paths[p]) out.emplace_back(x);
  }
}

}  // namespace corvane
