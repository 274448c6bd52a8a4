// FixedRateDepositTerms: the terms of a fixed-rate deposit as plain values, free of any number
// type. MakeFixedRateDeposit holds one and builds from it, so one record builds the contract over
// double and over Dual alike. An empty field is one build() reports as missing or defaults.
//
//   const FixedRateDeposit<Dual> fixed_rate_deposit = MakeFixedRateDeposit<Dual>(terms).build();
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/side.hpp"
#include "rate_conventions/rate_definition.hpp"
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
