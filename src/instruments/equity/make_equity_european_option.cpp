#include "instruments/equity/make_equity_european_option.hpp"

#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"

namespace corvane {

MakeEquityEuropeanOption MakeEquityEuropeanOption::with_identifier(std::string v) const {
  return with_field(*this, &MakeEquityEuropeanOption::identifier_, std::move(v));
}
MakeEquityEuropeanOption MakeEquityEuropeanOption::with_market_index(MarketIndex v) const {
  return with_field(*this, &MakeEquityEuropeanOption::market_index_, std::move(v));
}
MakeEquityEuropeanOption MakeEquityEuropeanOption::with_expiry_date(Date v) const {
  return with_field(*this, &MakeEquityEuropeanOption::expiry_date_, v);
}
MakeEquityEuropeanOption MakeEquityEuropeanOption::with_strike(Strike v) const {
  return with_field(*this, &MakeEquityEuropeanOption::strike_, v);
}
MakeEquityEuropeanOption MakeEquityEuropeanOption::with_option_type(OptionType v) const {
  return with_field(*this, &MakeEquityEuropeanOption::option_type_, v);
}
MakeEquityEuropeanOption MakeEquityEuropeanOption::with_day_counter(DayCounter v) const {
  return with_field(*this, &MakeEquityEuropeanOption::day_counter_, v);
}
MakeEquityEuropeanOption MakeEquityEuropeanOption::with_currency(Currency v) const {
  return with_field(*this, &MakeEquityEuropeanOption::currency_, v);
}

EquityEuropeanOption MakeEquityEuropeanOption::build() const {
  const std::string& identifier = required(identifier_, "Identifier");
  const MarketIndex& index = required(market_index_, "Market index");
  const Date expiry = required(expiry_date_, "Expiry date");
  const Strike& strike = required(strike_, "Strike");
  const OptionType type = required(option_type_, "Option type");
  const Currency currency = required(currency_, "Currency");
  require_lognormal_strike(strike);
  return EquityEuropeanOption(strike, identifier, index, expiry, type, day_counter_.value_or(DayCounter::Actual360),
                              currency);
}

}  // namespace corvane
