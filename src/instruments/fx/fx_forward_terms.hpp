// FxForwardTerms: the terms of an FX forward as plain values. MakeFxForward
// holds one and builds from it; an empty field is one build() reports as missing or defaults.
//
//   const FxForward fx_forward = MakeFxForward(terms).build();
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
