/*
 * Turns a price level into its text form; a value outside the enumerators gives an empty string.
 */
#include "quotes/level.hpp"

namespace corvane {

std::string_view name(Level value) {
  switch (value) {
    case Level::Mid: return "Mid";
    case Level::Bid: return "Bid";
    case Level::Ask: return "Ask";
  }
  return "";
}

}  // namespace corvane
