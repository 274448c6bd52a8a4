// EquityEuropeanOptionTerms: the terms of a equity european option as plain values, without a number type: what
// MakeEquityEuropeanOption holds and builds from, and what a caller fills once to build the same
// contract over double and over Dual. A field left empty is one the builder reports or defaults.
//
//   MakeEquityEuropeanOption builder{EquityEuropeanOptionTerms{ ... }};
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/option_type.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "volatility/indexing/strike.hpp"

namespace corvane {

struct EquityEuropeanOptionTerms {
  std::optional<std::string> identifier;
  std::optional<MarketIndex> market_index;
  std::optional<Date> expiry_date;
  std::optional<Strike> strike;
  std::optional<OptionType> option_type;
  std::optional<DayCounter> day_counter;
  std::optional<Currency> currency;
};

}  // namespace corvane
