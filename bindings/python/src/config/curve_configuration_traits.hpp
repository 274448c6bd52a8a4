// The traits of the two curve configuration classes, shared by their binding unit and by
// whoever takes their objects as arguments (held<ConfigurationHolder<CurveConfigurationTraits>>).
#pragma once

#include "rates/credit_curve_configuration.hpp"
#include "rates/curve_configuration.hpp"

namespace corvane {

// Compile-time descriptions of a yield curve and a credit curve configuration, with no state of
// their own. Each serves as template argument twice: ConfigurationClass builds the Python class
// from it, and ConfigurationHolder stores the C++ type it names as Record.
struct CurveConfigurationTraits {
  using Record = CurveConfiguration;
  static constexpr const char* name = "CurveConfiguration";
  static constexpr const char* phrase = "curve configuration";
  static constexpr const char* summary =
      "A yield curve for a `PricingContext` to bootstrap: the market index it is\n"
      "stored under, the quotes that calibrate it, and the day counter,\n"
      "interpolator and extrapolation of the built curve.";
};

// A separate type from CurveConfigurationTraits, so the two holders are distinct C++ types and a
// credit curve object does not pass where a yield curve is asked for.
struct CreditCurveConfigurationTraits {
  using Record = CreditCurveConfiguration;
  static constexpr const char* name = "CreditCurveConfiguration";
  static constexpr const char* phrase = "credit curve configuration";
  static constexpr const char* summary =
      "A credit curve for a `PricingContext` to strip from CDS quotes: the index\n"
      "it is stored under, its currency, the curve that discounts the CDS legs,\n"
      "the recovery, premium frequency and quotes, and the day counter,\n"
      "interpolator and extrapolation of the built survival curve.";
};

}  // namespace corvane
