// FloatFloatCrossCurrencySwapTerms: the terms of a floating-against-floating cross-currency swap as
// plain values, free of any number type. MakeFloatFloatCrossCurrencySwap holds one and builds
// from it, so one record builds the contract over double and over Dual alike. An empty
// field is one build() reports as missing or defaults.
//
//   const FloatFloatCrossCurrencySwap<Dual> swap = MakeFloatFloatCrossCurrencySwap<Dual>(terms).build();
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "instruments/side.hpp"
#include "time/conventions.hpp"
#include "time/date.hpp"

namespace corvane {

struct FloatFloatCrossCurrencySwapTerms {
  std::optional<std::string> identifier;
  std::optional<double> domestic_notional;
  std::optional<double> foreign_notional;
  std::optional<double> domestic_spread;
  std::optional<double> foreign_spread;
  std::optional<MarketIndex> domestic_market_index;
  std::optional<MarketIndex> foreign_market_index;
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
