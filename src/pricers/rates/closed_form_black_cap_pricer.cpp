/*
 * Values a cap or floor by passing its caplets, with the trade's notional and side, to the shared
 * Black caplet functions. The state links the steps: valuing leaves the recorded price there, and
 * the sensitivity sweep starts from it.
 */
#include "pricers/rates/closed_form_black_cap_pricer.hpp"

#include "pricers/closedform/closed_form_evaluation.hpp"

namespace corvane {

std::optional<MarketDataRequest> ClosedFormBlackCapPricer::market_data_request(const CapFloorTrade& position) const {
  return black_caplet_market_data_request(policy_.get(), position.instrument().market_index());
}

double ClosedFormBlackCapPricer::handle_value(const CapFloorTrade& position, BlackCapState& state) const {
  const CapFloor& cap = position.instrument();
  // The cap goes in twice, as its strip of caplets and as the whole instrument, since the discount
  // policy works on an instrument and not on single caplets.
  return value_black_caplets(cap.caplets(), cap, cap.market_index(), policy_.get(), position.notional(),
                             position.side(), state);
}

SensitivityMap ClosedFormBlackCapPricer::handle_sensitivities(const CapFloorTrade& position,
                                                              BlackCapState& state) const {
  // The returned number can be dropped because the sweep reads the price from the state.
  if (!state.price()) handle_value(position, state);
  return black_caplet_sweep(state);
}

EvaluationResults ClosedFormBlackCapPricer::evaluate_requests(const CapFloorTrade& position,
                                                              std::span<const Request> requests,
                                                              const MarketDataProvider& provider) const {
  return evaluate_closed_form<BlackCapState>(*this, position, requests, provider, "Missing market data request");
}

}  // namespace corvane
