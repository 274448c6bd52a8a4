// The market values a script or a claim asks of a simulated path: an index's spot on a
// date, a discount factor to a date, a forward rate over an accrual period, an exchange
// rate, or a value over several dates. The script engine collects them per event; a market
// model (models/market_model.hpp) answers them path by path, finding the model of each
// request's index.
//
//   ForwardRateRequest euribor{MarketIndexKind::EURIBOR3m, fixing_date, start, end};
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "currencies/currency.hpp"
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

// The value of one unit of `currency` in `target` on a path, observed on `date`. An absent
// target is the simulation's base currency, which is why this is not the pricing road's
// FxRequest: that one always names both currencies and never reads its date.
struct SimulatedFxRequest {
  std::optional<Date> date;
  std::optional<Currency> target;
  Currency currency;
  friend bool operator==(const SimulatedFxRequest&, const SimulatedFxRequest&) = default;
};

// A value that depends on the path over several observation dates.
struct PathDependentRequest {
  std::vector<Date> observation_dates;
  MarketIndex index;
  friend bool operator==(const PathDependentRequest&, const PathDependentRequest&) = default;
};

// What one claim, or one event of a script, needs of the simulated market on a path. The
// payment date is also the request's cut-off: from that date on the claim is gone and the
// request is answered empty.
struct SimulationRequest {
  std::optional<DiscountRequest> discount;
  std::optional<ForwardRateRequest> forward_rate;
  std::optional<SimulatedFxRequest> fx;
  std::optional<SpotRequest> spot;
  std::optional<PathDependentRequest> path_dependent;
  std::optional<Date> payment_date;
  friend bool operator==(const SimulationRequest&, const SimulationRequest&) = default;
};

// A hash for lookup tables of requests: equal requests hash equally. Not stable from one
// build to the next; nothing a user sees depends on it.
std::size_t lookup_hash(const SimulationRequest& request) noexcept;

}  // namespace corvane
