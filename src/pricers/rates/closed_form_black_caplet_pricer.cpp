#include "pricers/rates/closed_form_black_caplet_pricer.hpp"

#include "indices/rate_index_details.hpp"
#include "pricers/closedform/closed_form_evaluation.hpp"
#include "pricers/valuation_recording.hpp"
#include "rates/ad_curve_element.hpp"
#include "volatility/volatility_surface.hpp"

namespace corvane {

std::optional<MarketDataRequest> ClosedFormBlackCapletPricer::market_data_request(
    const CapletFloorletTrade& position) const {
  return black_caplet_market_data_request(policy_.get(), position.instrument().market_index());
}

double ClosedFormBlackCapletPricer::handle_value(const CapletFloorletTrade& position, BlackCapletState& state) const {
  const CapletFloorlet& caplet = position.instrument();
  const MarketIndex& forward_index = caplet.market_index();
  const MarketIndex discount_index = caplet_discount_index(policy_.get(), caplet, forward_index);
  const RateDefinition definition = forward_index.rate_index_details()->rate_definition();

  ValuationRecording recording;
  state.put_factors_on_tape();
  const BlackCapletMarket market{state.get_discount_curve_element(forward_index).curve(),
                                 state.get_discount_curve_element(discount_index).curve(),
                                 state.get_volatility_surface_element(forward_index).surface(), definition};
  const Dual price = black_caplet_term(caplet, market, position.notional(), position.trade_date());
  state.set_price(price);
  return price.value();
}

SensitivityMap ClosedFormBlackCapletPricer::handle_sensitivities(const CapletFloorletTrade& position,
                                                                 BlackCapletState& state) const {
  if (!state.price()) handle_value(position, state);
  return black_caplet_sweep(state, policy_.get(), position.instrument(), position.instrument().market_index());
}

EvaluationResults ClosedFormBlackCapletPricer::evaluate_requests(const CapletFloorletTrade& position,
                                                                 std::span<const Request> requests,
                                                                 const MarketDataProvider& provider) const {
  return evaluate_closed_form<BlackCapletState>(*this, position, requests, provider, "Missing market data request");
}

}  // namespace corvane
