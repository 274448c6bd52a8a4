// BasisSwapTerms: the terms of a basis swap as plain values, without a number type: what
// MakeBasisSwap holds and builds from, and what a caller fills once to build the same
// contract over double and over Dual. A field left empty is one the builder reports or defaults.
//
//   MakeBasisSwap<double> builder{BasisSwapTerms{ ... }};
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

struct BasisSwapTerms {
  std::optional<std::string> identifier;
  std::optional<double> notional;
  std::optional<MarketIndex> pay_market_index;
  std::optional<MarketIndex> receive_market_index;
  std::optional<double> pay_spread;
  std::optional<double> receive_spread;
  std::optional<Currency> currency;
  std::optional<Date> start_date;
  std::optional<Date> maturity_date;
  std::optional<Frequency> pay_leg_frequency;
  std::optional<Frequency> receive_leg_frequency;
  std::optional<Side> side;
  LegConventions conventions;
};

}  // namespace corvane
