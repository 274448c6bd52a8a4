#include "instruments/fx/make_fx_european_option.hpp"

#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {

MakeFxEuropeanOption MakeFxEuropeanOption::with_identifier(std::string v) const {
  return with_field(*this, &MakeFxEuropeanOption::identifier_, std::move(v));
}
MakeFxEuropeanOption MakeFxEuropeanOption::with_expiry_date(Date v) const {
  return with_field(*this, &MakeFxEuropeanOption::expiry_date_, v);
}
MakeFxEuropeanOption MakeFxEuropeanOption::with_strike(Strike v) const {
  return with_field(*this, &MakeFxEuropeanOption::strike_, v);
}
MakeFxEuropeanOption MakeFxEuropeanOption::with_option_type(OptionType v) const {
  return with_field(*this, &MakeFxEuropeanOption::option_type_, v);
}
MakeFxEuropeanOption MakeFxEuropeanOption::with_day_counter(DayCounter v) const {
  return with_field(*this, &MakeFxEuropeanOption::day_counter_, v);
}
MakeFxEuropeanOption MakeFxEuropeanOption::with_base_currency(Currency v) const {
  return with_field(*this, &MakeFxEuropeanOption::base_currency_, v);
}
MakeFxEuropeanOption MakeFxEuropeanOption::with_quote_currency(Currency v) const {
  return with_field(*this, &MakeFxEuropeanOption::quote_currency_, v);
}
MakeFxEuropeanOption MakeFxEuropeanOption::with_fx_pair(FxPair v) const {
  return with_field(*this, &MakeFxEuropeanOption::fx_pair_, v);
}

FxEuropeanOption MakeFxEuropeanOption::build() const {
  const std::string& identifier = required(identifier_, "Identifier");
  const Date expiry = required(expiry_date_, "Expiry date");
  const Strike& strike = required(strike_, "Strike");
  const OptionType type = required(option_type_, "Option type");
  const Currency base = required(base_currency_, "Base currency");
  const Currency quote = required(quote_currency_, "Quote currency");
  const FxPair& pair = required(fx_pair_, "FX pair");
  require_lognormal_strike(strike);
  return FxEuropeanOption(strike, identifier, MarketIndex::fx_pair(pair), expiry, type,
                          day_counter_.value_or(DayCounter::Actual360), base, quote);
}

}  // namespace corvane
