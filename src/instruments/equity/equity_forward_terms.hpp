// EquityForwardTerms: the terms of a equity forward as plain values, without a number type: what
// MakeEquityForward holds and builds from, and what a caller fills once to build the same
// contract over double and over Dual. A field left empty is one the builder reports or defaults.
//
//   MakeEquityForward builder{EquityForwardTerms{ ... }};
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

struct EquityForwardTerms {
  std::optional<std::string> identifier;
  std::optional<MarketIndex> market_index;
  std::optional<Date> delivery_date;
  std::optional<double> strike;
  std::optional<DayCounter> day_counter;
  std::optional<Currency> currency;
};

}  // namespace corvane
