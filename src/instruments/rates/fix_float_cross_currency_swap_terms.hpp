// FixFloatCrossCurrencySwapTerms: the terms of a fix float cross currency swap as plain values, without a number type: what
// MakeFixFloatCrossCurrencySwap holds and builds from, and what a caller fills once to build the same
// contract over double and over Dual. A field left empty is one the builder reports or defaults.
//
//   MakeFixFloatCrossCurrencySwap<double> builder{FixFloatCrossCurrencySwapTerms{ ... }};
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "instruments/side.hpp"
#include "rates/conventions/rate_definition.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"

namespace corvane {

struct FixFloatCrossCurrencySwapTerms {
  std::optional<std::string> identifier;
  std::optional<double> domestic_notional;
  std::optional<double> foreign_notional;
  std::optional<double> fixed_rate;
  std::optional<double> spread;
  std::optional<RateDefinition> rate_definition;
  std::optional<MarketIndex> floating_index;
  std::optional<Currency> domestic_currency;
  std::optional<Currency> foreign_currency;
  std::optional<Date> start_date;
  std::optional<Date> maturity_date;
  std::optional<Frequency> domestic_leg_frequency;
  std::optional<Frequency> foreign_leg_frequency;
  std::optional<Side> side;
  LegConventions conventions;
};

}  // namespace corvane
