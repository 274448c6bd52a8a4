/*
 * Converts volatility types to their names and back; parsing compares against name(), so both
 * directions share one spelling.
 */
#include "volatility/indexing/volatility_type.hpp"

#include <string>

#include "utils/cv_error.hpp"

namespace corvane {

std::string_view name(VolatilityType value) {
  switch (value) {
    case VolatilityType::Black: return "Black";
    case VolatilityType::Normal: return "Normal";
  }
  return "";
}

// The match is exact, case included, so "black" throws.
VolatilityType parse_volatility_type(std::string_view text) {
  for (const VolatilityType value : kAllVolatilityTypes) {
    if (name(value) == text) return value;
  }
  throw CvError::invalid_value("Unknown volatility type: " + std::string(text));
}

}  // namespace corvane
