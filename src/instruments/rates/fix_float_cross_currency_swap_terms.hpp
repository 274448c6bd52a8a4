// FixFloatCrossCurrencySwapTerms: the terms of a fixed-against-floating cross-currency swap as
// plain values, free of any number type. MakeFixFloatCrossCurrencySwap holds one and builds
// from it, so one record builds the contract over double and over Dual alike. An empty
// field is one build() reports as missing or defaults.
//
//   const FixFloatCrossCurrencySwap<Dual> swap = MakeFixFloatCrossCurrencySwap<Dual>(terms).build();
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "instruments/side.hpp"
#include "rate_conventions/rate_definition.hpp"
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
