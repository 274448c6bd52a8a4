// EquityForwardTerms: the terms of an equity forward as plain values. MakeEquityForward
// holds one and builds from it; an empty field is one build() reports as missing or defaults.
//
//   const EquityForward equity_forward = MakeEquityForward(terms).build();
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
