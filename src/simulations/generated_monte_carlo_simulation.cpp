#include "simulations/generated_monte_carlo_simulation.hpp"

#include <utility>

namespace corvane {

GeneratedMonteCarloSimulation::GeneratedMonteCarloSimulation(std::vector<Date> dates, MarketIndex market_index,
                                                             std::vector<std::vector<double>> paths,
                                                             std::uint64_t n_paths, double dt)
    : dates_(std::move(dates)), market_index_(std::move(market_index)), n_paths_(n_paths), dt_(dt) {
  paths_.reserve(paths.size());
  for (std::vector<double>& path : paths) {
    std::vector<Dual>& out = paths_.emplace_back();
    out.reserve(path.size());
    for (const double x : path) out.emplace_back(x);
    std::vector<double>().swap(path);
  }
}

}  // namespace corvane
