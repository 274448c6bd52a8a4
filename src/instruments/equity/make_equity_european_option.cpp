/*
 * Turns the collected optional terms into an option, fetching the mandatory ones in a fixed order
 * so that the first one missing decides the error. The strike's value is checked only once all are
 * present.
 */
#include "instruments/equity/make_equity_european_option.hpp"

#include <utility>

#include "instruments/product_checks.hpp"

namespace corvane {


EquityEuropeanOption MakeEquityEuropeanOption::build() const {
  const std::string& identifier = required(terms_.identifier, "Identifier");
  const MarketIndex& index = required(terms_.market_index, "Market index");
  const Date expiry = required(terms_.expiry_date, "Expiry date");
  const Strike& strike = required(terms_.strike, "Strike");
  const OptionType type = required(terms_.option_type, "Option type");
  const Currency currency = required(terms_.currency, "Currency");
  require_lognormal_strike(strike);
  // The day counter is the only term with a fallback.
  return EquityEuropeanOption(strike, identifier, index, expiry, type, terms_.day_counter.value_or(DayCounter::Actual360),
                              currency);
}

}  // namespace corvane
