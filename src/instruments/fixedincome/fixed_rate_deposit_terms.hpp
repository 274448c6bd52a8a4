// FixedRateDepositTerms: the terms of a fixed rate deposit as plain values, without a number type: what
// MakeFixedRateDeposit holds and builds from, and what a caller fills once to build the same
// contract over double and over Dual. A field left empty is one the builder reports or defaults.
//
//   MakeFixedRateDeposit<double> builder{FixedRateDepositTerms{ ... }};
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/side.hpp"
#include "rates/conventions/rate_definition.hpp"
#include "time/date.hpp"

namespace corvane {

struct FixedRateDepositTerms {
  std::optional<std::string> identifier;
  std::optional<double> rate;
  std::optional<double> units;
  std::optional<double> notional;
  std::optional<MarketIndex> discount_index;
  std::optional<RateDefinition> rate_definition;
  std::optional<Date> start_date;
  std::optional<Date> maturity_date;
  std::optional<Side> side;
  std::optional<Currency> currency;
};

}  // namespace corvane
