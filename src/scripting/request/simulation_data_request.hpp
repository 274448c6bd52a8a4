// SimulationDataRequest: what one script event reads of the simulated market on every
// path: its discount factors, forward rates, exchange rates and spots, in the order the
// variable indexer met them, and whether the event pays. The request index written into
// a market node or a payment is the position of its answer in the matching list.
//
//   request.push_df({MarketIndex::parse("SOFR"), Date(2030, 1, 2)});   // answered at index 0
#pragma once

#include <vector>

#include "models/simulation_requests.hpp"

namespace corvane {

struct SimulationDataRequest {
  std::vector<DiscountRequest> discount_requests;
  std::vector<ForwardRateRequest> forward_rate_requests;
  // The rate of `currency` in `target`: a payment's currency in the local one, or the
  // base of a Spot pair in its quote.
  std::vector<SimulatedFxRequest> fx_requests;
  std::vector<SpotRequest> spot_requests;
  bool pays = false;

  void push_df(DiscountRequest request) { discount_requests.push_back(std::move(request)); }
  void push_fwd(ForwardRateRequest request) { forward_rate_requests.push_back(std::move(request)); }
  void push_fx(SimulatedFxRequest request) { fx_requests.push_back(std::move(request)); }
  void push_spot(SpotRequest request) { spot_requests.push_back(std::move(request)); }

  friend bool operator==(const SimulationDataRequest&, const SimulationDataRequest&) = default;
};

}  // namespace corvane
