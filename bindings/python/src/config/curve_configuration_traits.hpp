// The traits of the two curve configuration classes, shared by their binding unit and by
// whoever takes their objects as arguments (held<ConfigurationHolder<CurveConfigurationTraits>>).
#pragma once

#include "rates/credit_curve_configuration.hpp"
#include "rates/curve_configuration.hpp"

namespace corvane {

struct CurveConfigurationTraits {
  using Record = CurveConfiguration;
  static constexpr const char* name = "CurveConfiguration";
  static constexpr const char* phrase = "curve configuration";
  static constexpr const char* doc = "Wrapper around the library's `CvCurveConfiguration`.";
};

struct CreditCurveConfigurationTraits {
  using Record = CreditCurveConfiguration;
  static constexpr const char* name = "CreditCurveConfiguration";
  static constexpr const char* phrase = "credit curve configuration";
  static constexpr const char* doc = "Wrapper around the library's `CvCreditCurveConfiguration`.";
};

}  // namespace corvane
