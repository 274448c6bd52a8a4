// GeneratedMonteCarloSimulation: a finished plain Monte Carlo simulation. Its paths are
// generated on plain numbers and kept as they are; it has no inputs of its own on the tape,
// so it contributes no sensitivities, and its values reach a formula as constants. Only when
// it is built while the calling thread records does each value become a tape leaf, kept
// beside the plain values.
//
//   GeneratedMonteCarloSimulation simulation(dates, MarketIndexKind::SOFR, std::move(paths), n_paths, dt);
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
  GeneratedMonteCarloSimulation(std::vector<Date> dates, MarketIndex market_index, SimulatedPaths paths,
                                std::uint64_t n_paths, double dt);

  const SimulatedPaths& values() const override { return values_; }
  AdPaths path() const override { return {values_, leaves_}; }
  std::uint64_t n_paths() const override { return n_paths_; }
  const std::vector<Date>& dates() const override { return dates_; }
  double dt() const override { return dt_; }
  MarketIndex market_index() const override { return market_index_; }

  std::optional<std::vector<std::pair<std::string, Dual>>> pillars() const override { return std::nullopt; }
  std::optional<std::vector<std::string>> pillar_labels() const override { return std::nullopt; }
  void put_pillars_on_tape() override {}

 private:
  std::vector<Date> dates_;
  SimulatedPaths values_;
  // Empty unless built while the thread recorded: then one leaf per value, path after path.
  std::vector<Dual> leaves_;
  MarketIndex market_index_;
  std::uint64_t n_paths_;
  double dt_;
};

}  // namespace corvane
