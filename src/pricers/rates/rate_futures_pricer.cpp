#include "pricers/rates/rate_futures_pricer.hpp"

#include <utility>

#include "pricers/closedform/closed_form_evaluation.hpp"
#include "pricers/sensitivity_list.hpp"
#include "ad/tape_scopes.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

std::optional<MarketDataRequest> RateFuturesPricer::market_data_request(const RateFuturesTrade& position) const {
  return MarketDataRequest().with_constructed_elements_request(
      {{ConstructedElementKind::DiscountCurve, position.instrument().market_index()}});
}

double RateFuturesPricer::handle_value(const RateFuturesTrade& position, RateFuturesState& state) const {
  const RateFutures& futures = position.instrument();
  ADCurveElement& curve = state.get_discount_curve_element(futures.market_index()).curve_mut();
  ValuationInputs inputs;
  inputs.add_curve(curve);
  ValuationRecording recording;
  inputs.put_on_tape();
  const RateDefinition& definition = futures.rate_definition();
  const Dual forward =
      curve.forward_rate(futures.start_date(), futures.end_date(), definition.compounding(), definition.frequency());
  const Dual price = 100.0 - 100.0 * forward;
  state.set_value(price, std::move(inputs));
  return price.value();
}

SensitivityMap RateFuturesPricer::handle_sensitivities(const RateFuturesTrade& position,
                                                       RateFuturesState& state) const {
  if (!state.value()) handle_value(position, state);
  if (!state.value()) throw CvError::unexpected("Missing value in futures state");
  const Dual& price = *state.value();
  if (!price.has_node()) throw CvError::node_not_indexed();
  price.backward_to_mark();
  SensitivityList exposures;
  state.curve().add_exposures(exposures);
  return std::move(exposures).to_map();
}

EvaluationResults RateFuturesPricer::evaluate_requests(const RateFuturesTrade& position,
                                                       std::span<const Request> requests,
                                                       const MarketDataProvider& provider) const {
  return evaluate_closed_form<RateFuturesState>(*this, position, requests, provider,
                                                "Missing market-data request for rate futures");
}

}  // namespace corvane
