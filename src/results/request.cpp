/*
 * Turns a request kind into its enumerator's spelling, as a view of a string literal that needs no
 * owner.
 */
#include "results/request.hpp"

namespace corvane {

std::string_view name(Request value) {
  switch (value) {
    case Request::Value: return "Value";
    case Request::YieldToMaturity: return "YieldToMaturity";
    case Request::ModifiedDuration: return "ModifiedDuration";
    case Request::ZSpread: return "ZSpread";
    case Request::OAS: return "OAS";
    case Request::Sensitivities: return "Sensitivities";
    case Request::Cashflows: return "Cashflows";
    case Request::FairRate: return "FairRate";
  }
  // Reached only by a value cast from outside the enumerators, such as 8.
  return "";
}

}  // namespace corvane
