#include "simulations/generated_monte_carlo_simulation.hpp"

#include <span>
#include <utility>

namespace corvane {

GeneratedMonteCarloSimulation::GeneratedMonteCarloSimulation(std::vector<Date> dates, MarketIndex market_index,
                                                             SimulatedPaths paths, std::uint64_t n_paths, double dt)
    : dates_(std::move(dates)), values_(std::move(paths)), market_index_(std::move(market_index)), n_paths_(n_paths),
      dt_(dt) {
  const std::span<const double> values = values_.values();
  if (values.empty()) return;
  // An AD number made from a plain value is a new leaf exactly when the thread records; the
  // first one says which, and nothing is kept when it is a constant.
  Dual first(values.front());
  if (!first.has_node()) return;
  leaves_.reserve(values.size());
  leaves_.push_back(first);
  for (const double x : values.subspan(1)) leaves_.emplace_back(x);
}

}  // namespace corvane
