/*
 * Gives each smile coordinate its variant name, and empty text for a value outside the
 * enumeration.
 */
#include "volatility/indexing/smile_type.hpp"

namespace corvane {

std::string_view name(SmileType value) {
  switch (value) {
    case SmileType::Strike: return "Strike";
    case SmileType::Delta: return "Delta";
    case SmileType::LogMoneyness: return "LogMoneyness";
  }
  return "";
}

}  // namespace corvane
