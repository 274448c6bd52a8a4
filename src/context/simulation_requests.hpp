// The market values a script asks of a simulated path: an index's spot on a date, a
// discount factor to a date, a forward rate over an accrual period. The script engine
// collects them per event; the market model answers them path by path, finding the model
// of each request's index.
//
//   ForwardRateRequest euribor{MarketIndexKind::EURIBOR3m, fixing_date, start, end};
#pragma once

#include <optional>

#include "indices/market_index.hpp"
#include "time/date.hpp"

namespace corvane {

struct SpotRequest {
  MarketIndex index;
  Date date;
  MarketIndex market_index() const { return index; }
  friend bool operator==(const SpotRequest&, const SpotRequest&) = default;
};

// The discount factor from the path's date to `date`.
struct DiscountRequest {
  MarketIndex index;
  Date date;
  MarketIndex market_index() const { return index; }
  friend bool operator==(const DiscountRequest&, const DiscountRequest&) = default;
};

// The forward rate fixed on `date` over [start, end]; an absent start or end stands for
// `date`.
struct ForwardRateRequest {
  MarketIndex index;
  Date date;
  std::optional<Date> start = std::nullopt;
  std::optional<Date> end = std::nullopt;
  MarketIndex market_index() const { return index; }
  friend bool operator==(const ForwardRateRequest&, const ForwardRateRequest&) = default;
};

}  // namespace corvane
