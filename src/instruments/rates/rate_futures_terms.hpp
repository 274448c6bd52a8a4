// RateFuturesTerms: the terms of a rate futures contract as plain values. MakeRateFutures
// holds one and builds from it; an empty field is one build() reports as missing or defaults.
//
//   const RateFutures rate_futures = MakeRateFutures(terms).build();
#pragma once

#include <optional>
#include <string>

#include "indices/market_index.hpp"
#include "rate_conventions/rate_definition.hpp"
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
