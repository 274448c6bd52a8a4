// The traits of the volatility surface and cube configuration classes, shared by their binding
// unit and by whoever takes their objects as arguments
// (held<ConfigurationHolder<VolatilitySurfaceConfigurationTraits>>).
#pragma once

#include "volatility/volatility_cube_configuration.hpp"
#include "volatility/volatility_surface_configuration.hpp"

namespace corvane {

struct VolatilitySurfaceConfigurationTraits {
  using Record = VolatilitySurfaceConfiguration;
  static constexpr const char* name = "VolatilitySurfaceConfiguration";
  static constexpr const char* phrase = "volatility surface configuration";
  static constexpr const char* summary =
      "A volatility surface for a `PricingContext` to build from option quotes:\n"
      "the index it is stored under, the quotes, their volatility type and smile\n"
      "axis, and what a lookup outside the quoted nodes does.";
};

struct VolatilityCubeConfigurationTraits {
  using Record = VolatilityCubeConfiguration;
  static constexpr const char* name = "VolatilityCubeConfiguration";
  static constexpr const char* phrase = "volatility cube configuration";
  static constexpr const char* summary =
      "A swaption volatility cube for a `PricingContext` to build from quotes:\n"
      "the index it is stored under, the quotes, their volatility type and smile\n"
      "axis, and what a lookup outside the quoted nodes does.";
};

}  // namespace corvane
