#include "instruments/rates/make_swaption.hpp"

#include <utility>

#include "instruments/builder_field.hpp"
#include "instruments/product_checks.hpp"
#include "instruments/rates/make_swap.hpp"

namespace corvane {

MakeSwaption MakeSwaption::with_identifier(std::string v) const {
  return with_field(*this, &MakeSwaption::identifier_, std::move(v));
}
MakeSwaption MakeSwaption::with_strike(double v) const {
  return with_field(*this, &MakeSwaption::strike_, v);
}
MakeSwaption MakeSwaption::with_notional(double v) const {
  return with_field(*this, &MakeSwaption::notional_, v);
}
MakeSwaption MakeSwaption::with_market_index(MarketIndex v) const {
  return with_field(*this, &MakeSwaption::market_index_, std::move(v));
}
MakeSwaption MakeSwaption::with_currency(Currency v) const {
  return with_field(*this, &MakeSwaption::currency_, v);
}
MakeSwaption MakeSwaption::with_expiry_date(Date v) const {
  return with_field(*this, &MakeSwaption::expiry_date_, v);
}
MakeSwaption MakeSwaption::with_swap_tenor_date(Date v) const {
  return with_field(*this, &MakeSwaption::swap_tenor_date_, v);
}
MakeSwaption MakeSwaption::with_start_date(Date v) const {
  return with_field(*this, &MakeSwaption::start_date_, v);
}
MakeSwaption MakeSwaption::with_rate_definition(RateDefinition v) const {
  return with_field(*this, &MakeSwaption::rate_definition_, v);
}
MakeSwaption MakeSwaption::with_fixed_leg_frequency(Frequency v) const {
  return with_field(*this, &MakeSwaption::fixed_leg_frequency_, v);
}
MakeSwaption MakeSwaption::with_floating_leg_frequency(Frequency v) const {
  return with_field(*this, &MakeSwaption::floating_leg_frequency_, v);
}
MakeSwaption MakeSwaption::with_swaption_type(SwaptionType v) const {
  return with_field(*this, &MakeSwaption::swaption_type_, v);
}
MakeSwaption MakeSwaption::with_calendar(Calendar v) const {
  MakeSwaption b = *this;
  b.conventions_.calendar = std::move(v);
  return b;
}
MakeSwaption MakeSwaption::with_end_of_month(bool v) const {
  MakeSwaption b = *this;
  b.conventions_.end_of_month = v;
  return b;
}
MakeSwaption MakeSwaption::with_business_day_convention(BusinessDayConvention v) const {
  MakeSwaption b = *this;
  b.conventions_.business_day_convention = v;
  return b;
}
MakeSwaption MakeSwaption::with_date_generation_rule(DateGenerationRule v) const {
  MakeSwaption b = *this;
  b.conventions_.date_generation_rule = v;
  return b;
}

EuropeanSwaption MakeSwaption::build() const {
  const double strike = required(strike_, "Strike");
  const Date expiry = required(expiry_date_, "Expiry");
  const std::string& identifier = required(identifier_, "Identifier");
  const MarketIndex& index = required(market_index_, "Market index");
  const Currency currency = required(currency_, "Currency");
  const Date swap_end = required(swap_tenor_date_, "Swap tenor date");
  const double notional = required(notional_, "Notional");

  // No side: the underlying's fixed leg receives for payer and receiver swaptions alike.
  MakeSwap<Dual> swap = MakeSwap<Dual>()
                            .with_identifier(identifier + "_underlying")
                            .with_fixed_rate(strike)
                            .with_notional(notional)
                            .with_market_index(index)
                            .with_currency(currency)
                            .with_start_date(start_date_.value_or(expiry))
                            .with_maturity_date(swap_end);
  if (rate_definition_) swap = swap.with_rate_definition(*rate_definition_);
  if (fixed_leg_frequency_) swap = swap.with_fixed_leg_frequency(*fixed_leg_frequency_);
  if (floating_leg_frequency_) swap = swap.with_floating_leg_frequency(*floating_leg_frequency_);
  if (conventions_.calendar) swap = swap.with_calendar(*conventions_.calendar);
  if (conventions_.end_of_month) swap = swap.with_end_of_month(*conventions_.end_of_month);
  if (conventions_.business_day_convention) swap = swap.with_business_day_convention(*conventions_.business_day_convention);
  if (conventions_.date_generation_rule) swap = swap.with_date_generation_rule(*conventions_.date_generation_rule);
  return EuropeanSwaption(identifier, swap.build(), index, strike, expiry, swaption_type_.value_or(SwaptionType::Payer),
                          currency);
}

}  // namespace corvane
