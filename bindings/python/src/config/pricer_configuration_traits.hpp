// The traits of the PricerConfiguration class, shared by its binding unit and by whoever takes
// its objects as arguments (held<ConfigurationHolder<PricerConfigurationTraits>>).
#pragma once

#include "context/pricer_configuration.hpp"

namespace corvane {

struct PricerConfigurationTraits {
  using Record = PricerConfiguration;
  static constexpr const char* name = "PricerConfiguration";
  static constexpr const char* phrase = "pricer configuration";
  static constexpr const char* summary =
      "For one instrument type, the pricer a `PricingContext` values it with\n"
      "(with its lattice settings) and the model serving each market index the\n"
      "pricer needs.";
};

}  // namespace corvane
