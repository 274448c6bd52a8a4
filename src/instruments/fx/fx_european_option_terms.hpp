// FxEuropeanOptionTerms: the terms of an FX European option as plain values. MakeFxEuropeanOption
// holds one and builds from it; an empty field is one build() reports as missing or defaults.
//
//   const FxEuropeanOption fx_european_option = MakeFxEuropeanOption(terms).build();
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/fx_pair.hpp"
#include "instruments/option_type.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "volatility_indexing/strike.hpp"

namespace corvane {

struct FxEuropeanOptionTerms {
  std::optional<std::string> identifier;
  std::optional<Date> expiry_date;
  std::optional<Strike> strike;
  std::optional<OptionType> option_type;
  std::optional<DayCounter> day_counter;
  std::optional<Currency> base_currency;
  std::optional<Currency> quote_currency;
  std::optional<FxPair> fx_pair;
};

}  // namespace corvane
