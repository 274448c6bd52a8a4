// SwapTerms: the terms of a swap as plain values, without a number type: what
// MakeSwap holds and builds from, and what a caller fills once to build the same
// contract over double and over Dual. A field left empty is one the builder reports or defaults.
//
//   MakeSwap<double> builder{SwapTerms{ ... }};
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

struct SwapTerms {
  std::optional<std::string> identifier;
  std::optional<double> notional;
  std::optional<double> fixed_rate;
  std::optional<double> spread;
  std::optional<RateDefinition> rate_definition;
  std::optional<MarketIndex> market_index;
  std::optional<Currency> currency;
  std::optional<Date> start_date;
  std::optional<Date> maturity_date;
  std::optional<Frequency> fixed_leg_frequency;
  std::optional<Frequency> floating_leg_frequency;
  std::optional<Side> side;
  LegConventions conventions;
};

}  // namespace corvane
