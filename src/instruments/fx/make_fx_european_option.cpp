/*
 * Turns the collected optional terms into an option, stopping at the first required field that is
 * empty.
 */
#include "instruments/fx/make_fx_european_option.hpp"

#include <utility>

#include "instruments/product_checks.hpp"

namespace corvane {


FxEuropeanOption MakeFxEuropeanOption::build() const {
  const std::string& identifier = required(terms_.identifier, "Identifier");
  const Date expiry = required(terms_.expiry_date, "Expiry date");
  const Strike& strike = required(terms_.strike, "Strike");
  const OptionType type = required(terms_.option_type, "Option type");
  const Currency base = required(terms_.base_currency, "Base currency");
  const Currency quote = required(terms_.quote_currency, "Quote currency");
  const FxPair& pair = required(terms_.fx_pair, "FX pair");
  // Runs after the presence checks, so an absolute strike of -1.10 with no pair set reports the
  // missing "FX pair".
  require_lognormal_strike(strike);
  // The index is made from the pair, so pair() on the result finds one.
  return FxEuropeanOption(strike, identifier, MarketIndex::fx_pair(pair), expiry, type,
                          terms_.day_counter.value_or(DayCounter::Actual360), base, quote);
}

}  // namespace corvane
