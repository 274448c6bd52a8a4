// RateFuturesTerms: the terms of a rate futures as plain values, without a number type: what
// MakeRateFutures holds and builds from, and what a caller fills once to build the same
// contract over double and over Dual. A field left empty is one the builder reports or defaults.
//
//   MakeRateFutures builder{RateFuturesTerms{ ... }};
#pragma once

#include <optional>
#include <string>

#include "indices/market_index.hpp"
#include "rates/conventions/rate_definition.hpp"
#include "time/date.hpp"

namespace corvane {

struct RateFuturesTerms {
  std::optional<std::string> identifier;
  std::optional<MarketIndex> market_index;
  std::optional<double> futures_price;
  std::optional<double> contract_size;
  std::optional<RateDefinition> rate_definition;
  std::optional<Date> start_date;
  std::optional<Date> end_date;
};

}  // namespace corvane
