#include "volatility/indexing/strike.hpp"

#include <charconv>

namespace corvane {
namespace {

// The shortest text that reads back to the same double, as debug output prints numbers.
std::string shortest_text(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // 1.0, not 1
  return text;
}

}  // namespace

std::string Strike::debug_string() const {
  switch (kind_) {
    case StrikeKind::Absolute: return "Absolute(" + shortest_text(value_) + ")";
    case StrikeKind::Atm: return "Atm";
    case StrikeKind::Relative: return "Relative(" + shortest_text(value_) + ")";
  }
  return "Atm";
}

}  // namespace corvane
