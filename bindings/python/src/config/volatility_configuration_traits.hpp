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
  static constexpr const char* doc = "Wrapper around the library's `CvVolatilitySurfaceConfiguration`.";
};

struct VolatilityCubeConfigurationTraits {
  using Record = VolatilityCubeConfiguration;
  static constexpr const char* name = "VolatilityCubeConfiguration";
  static constexpr const char* phrase = "volatility cube configuration";
  static constexpr const char* doc = "Wrapper around the library's `CvVolatilityCubeConfiguration`.";
};

}  // namespace corvane
