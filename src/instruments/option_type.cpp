/*
 * Maps an option type to its text, or to an empty string for a value outside the enumeration.
 */
#include "instruments/option_type.hpp"

namespace corvane {

std::string_view name(OptionType value) {
  switch (value) {
    case OptionType::Call: return "Call";
    case OptionType::Put: return "Put";
  }
  return "";
}

}  // namespace corvane
