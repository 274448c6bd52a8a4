// The traits of the SimulationConfiguration class, shared by its binding unit and by whoever
// takes its objects as arguments (held<ConfigurationHolder<SimulationConfigurationTraits>>).
#pragma once

#include "simulations/simulation_configuration.hpp"

namespace corvane {

struct SimulationConfigurationTraits {
  using Record = SimulationConfiguration;
  static constexpr const char* name = "SimulationConfiguration";
  static constexpr const char* phrase = "simulation configuration";
  static constexpr const char* summary =
      "A Monte Carlo simulation for a `PricingContext` to run: the simulated\n"
      "index, its model, the number of paths and the seed, and the date grid\n"
      "(horizon, frequency, day counter).";
};

}  // namespace corvane
