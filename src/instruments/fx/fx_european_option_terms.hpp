// FxEuropeanOptionTerms: the terms of a fx european option as plain values, without a number type: what
// MakeFxEuropeanOption holds and builds from, and what a caller fills once to build the same
// contract over double and over Dual. A field left empty is one the builder reports or defaults.
//
//   MakeFxEuropeanOption builder{FxEuropeanOptionTerms{ ... }};
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/fx_pair.hpp"
#include "instruments/option_type.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"
#include "volatility/indexing/strike.hpp"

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
