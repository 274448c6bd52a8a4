// FxForwardTerms: the terms of a fx forward as plain values, without a number type: what
// MakeFxForward holds and builds from, and what a caller fills once to build the same
// contract over double and over Dual. A field left empty is one the builder reports or defaults.
//
//   MakeFxForward builder{FxForwardTerms{ ... }};
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

struct FxForwardTerms {
  std::optional<std::string> identifier;
  std::optional<double> forward_price;
  std::optional<double> forward_points;
  std::optional<Date> delivery_date;
  std::optional<DayCounter> day_counter;
  std::optional<Currency> base_currency;
  std::optional<Currency> quote_currency;
  std::optional<Currency> settlement_currency;  // set: non-deliverable
  std::optional<Date> fixing_date;
};

}  // namespace corvane
