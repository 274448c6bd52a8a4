/*
 * Builds a European swaption by first describing its underlying swap to the swap builder. The
 * swaption's own required terms and its date order are checked here, while rate, index and leg
 * checks are left to the swap builder's build(). Optional terms are forwarded when set, which
 * leaves the defaults for the rest in one place.
 */
#include "instruments/rates/make_swaption.hpp"

#include <utility>

#include "instruments/product_checks.hpp"
#include "instruments/rates/make_swap.hpp"

namespace corvane {


EuropeanSwaption MakeSwaption::build() const {
  const double strike = required(terms_.strike, "Strike");
  const Date expiry = required(terms_.expiry_date, "Expiry");
  const std::string& identifier = required(terms_.identifier, "Identifier");
  const MarketIndex& index = required(terms_.market_index, "Market index");
  const Currency currency = required(terms_.currency, "Currency");
  const Date swap_end = required(terms_.swap_tenor_date, "Swap tenor date");
  const double notional = required(terms_.notional, "Notional");
  // With expiry 2025-01-15, no start date and swap tenor date 2030-01-15, the underlying runs the
  // five years from expiry. A start date that is set replaces the expiry here but does not change
  // the expiry given to the swaption.
  const Date start = terms_.start_date.value_or(expiry);
  // Said of the swaption: the underlying's own check would name only "{identifier}_underlying".
  require_maturity_after_start("EuropeanSwaption", identifier, start, swap_end);

  // No side: the underlying's fixed leg receives for payer and receiver swaptions alike.
  MakeSwap<Dual> swap = MakeSwap<Dual>()
                            .with_identifier(identifier + "_underlying")
                            .with_fixed_rate(strike)
                            .with_notional(notional)
                            .with_market_index(index)
                            .with_currency(currency)
                            .with_start_date(start)
                            .with_maturity_date(swap_end);
  // An unset rate definition is not caught here: it stays unset in the swap builder, whose build()
  // then throws for it.
  if (terms_.rate_definition) swap = swap.with_rate_definition(*terms_.rate_definition);
  if (terms_.fixed_leg_frequency) swap = swap.with_fixed_leg_frequency(*terms_.fixed_leg_frequency);
  if (terms_.floating_leg_frequency) swap = swap.with_floating_leg_frequency(*terms_.floating_leg_frequency);
  // Each convention is copied one by one, so a field added to the leg conventions needs a line
  // here to reach the underlying.
  if (terms_.conventions.calendar) swap = swap.with_calendar(*terms_.conventions.calendar);
  if (terms_.conventions.end_of_month) swap = swap.with_end_of_month(*terms_.conventions.end_of_month);
  if (terms_.conventions.business_day_convention) swap = swap.with_business_day_convention(*terms_.conventions.business_day_convention);
  if (terms_.conventions.date_generation_rule) swap = swap.with_date_generation_rule(*terms_.conventions.date_generation_rule);
  // The strike goes in twice, as the swap's fixed rate above and as the swaption's strike here;
  // the two must stay equal.
  return EuropeanSwaption(identifier, swap.build(), index, strike, expiry, terms_.swaption_type.value_or(SwaptionType::Payer),
                          currency);
}

}  // namespace corvane
