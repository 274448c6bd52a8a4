// EquityEuropeanOptionTerms: the terms of an equity European option as plain values. MakeEquityEuropeanOption
// holds one and builds from it; an empty field is one build() reports as missing or defaults.
//
//   const EquityEuropeanOption equity_european_option = MakeEquityEuropeanOption(terms).build();
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/option_type.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "volatility_indexing/strike.hpp"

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
