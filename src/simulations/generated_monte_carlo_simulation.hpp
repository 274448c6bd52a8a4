// GeneratedMonteCarloSimulation: a finished plain Monte Carlo simulation. Its paths are
// generated on plain numbers and turned into AD numbers once, here; it has no inputs of
// its own on the tape, so it contributes no sensitivities.
//
//   GeneratedMonteCarloSimulation simulation(dates, MarketIndexKind::SOFR, paths, n_paths, dt);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "simulations/monte_carlo_simulation.hpp"
#include "simulations/simulated_paths.hpp"

namespace corvane {

class GeneratedMonteCarloSimulation final : public ADMonteCarloSimulationElement {
 public:
  // Each value becomes a tape leaf while the calling thread records, a constant otherwise.
  GeneratedMonteCarloSimulation(std::vector<Date> dates, MarketIndex market_index, const SimulatedPaths& paths,
                                std::uint64_t n_paths, double dt);

  const std::vector<std::vector<Dual>>& path() const override { return paths_; }
  std::uint64_t n_paths() const override { return n_paths_; }
  const std::vector<Date>& dates() const override { return dates_; }
  double dt() const override { return dt_; }
  MarketIndex market_index() const override { return market_index_; }

  std::optional<std::vector<std::pair<std::string, Dual>>> pillars() const override { return std::nullopt; }
  std::optional<std::vector<std::string>> pillar_labels() const override { return std::nullopt; }
  void put_pillars_on_tape() override {}

 private:
  std::vector<Date> dates_;
  std::vector<std::vector<Dual>> paths_;
  MarketIndex market_index_;
  std::uint64_t n_paths_;
  double dt_;
};

}  // namespace corvane
