/*
 * Values a single caplet or floorlet as a strip of one, so it shares its arithmetic with longer
 * strips. Valuing fills the state with a recorded price, which the sensitivity sweep then needs.
 */
#include "pricers/rates/closed_form_black_caplet_pricer.hpp"

#include <span>

#include "pricers/closedform/closed_form_evaluation.hpp"

namespace corvane {

std::optional<MarketDataRequest> ClosedFormBlackCapletPricer::market_data_request(
    const CapletFloorletTrade& position) const {
  return black_caplet_market_data_request(policy_.get(), position.instrument().market_index());
}

double ClosedFormBlackCapletPricer::handle_value(const CapletFloorletTrade& position, BlackCapletState& state) const {
  const CapletFloorlet& caplet = position.instrument();
  // The span views the caplet in place without copying it, so the caplet must outlive the call;
  // the named reference above ensures that.
  return value_black_caplets(std::span(&caplet, 1), caplet, caplet.market_index(), policy_.get(), position.notional(),
                             position.side(), state);
}

SensitivityMap ClosedFormBlackCapletPricer::handle_sensitivities(const CapletFloorletTrade& position,
                                                                 BlackCapletState& state) const {
  // A state that already holds a price is swept as it is, so the same position must be used for
  // both calls.
  if (!state.price()) handle_value(position, state);
  return black_caplet_sweep(state);
}

EvaluationResults ClosedFormBlackCapletPricer::evaluate_requests(const CapletFloorletTrade& position,
                                                                 std::span<const Request> requests,
                                                                 const MarketDataProvider& provider) const {
  return evaluate_closed_form<BlackCapletState>(*this, position, requests, provider, "Missing market data request");
}

}  // namespace corvane
