// The traits of the PricerConfiguration class, shared by its binding unit and by whoever takes
// its objects as arguments (held<ConfigurationHolder<PricerConfigurationTraits>>).
#pragma once

#include "context/pricer_configuration.hpp"

namespace corvane {

struct PricerConfigurationTraits {
  using Record = PricerConfiguration;
  static constexpr const char* name = "PricerConfiguration";
  static constexpr const char* phrase = "pricer configuration";
  static constexpr const char* doc = "Wrapper around the library's `CvPricerConfiguration`.";
};

}  // namespace corvane
