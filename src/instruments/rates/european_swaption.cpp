/*
 * Gives the swaption type its text form and moves the terms into the swaption without comparing
 * them, so the caller must see that strike and underlying agree.
 */
#include "instruments/rates/european_swaption.hpp"

#include <utility>

namespace corvane {

std::string_view name(SwaptionType value) {
  switch (value) {
    case SwaptionType::Payer: return "Payer";
    case SwaptionType::Receiver: return "Receiver";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "";
}

EuropeanSwaption::EuropeanSwaption(std::string identifier, Swap<Dual> underlying, MarketIndex market_index,
                                   double strike, Date expiry_date, SwaptionType swaption_type, Currency currency)
    : identifier_(std::move(identifier)),
      underlying_(std::move(underlying)),
      market_index_(std::move(market_index)),
      strike_(strike),
      expiry_date_(expiry_date),
      swaption_type_(swaption_type),
      currency_(currency) {}

}  // namespace corvane
