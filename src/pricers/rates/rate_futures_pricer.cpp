/*
 * Prices a rate futures contract as 100 less the forward rate in percent, through one template run
 * on Dual or on double. The recorded path leaves its price and curve inputs in the state, where
 * the sensitivity path picks them up; the plain path stores neither. Requests are dispatched
 * through the shared closed-form evaluation.
 */
#include "pricers/rates/rate_futures_pricer.hpp"

#include <utility>

#include "pricers/closedform/closed_form_evaluation.hpp"
#include "pricers/closedform/closed_form_reads.hpp"
#include "pricers/closedform/closed_form_sensitivities.hpp"
#include "pricers/sensitivity_list.hpp"
#include "ad/tape_scopes.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

std::optional<MarketDataRequest> RateFuturesPricer::market_data_request(const RateFuturesTrade& position) const {
  return MarketDataRequest().with_constructed_elements_request(
      {{ConstructedElementKind::DiscountCurve, position.instrument().market_index()}});
}

namespace {

// 100 - 100 F, F the curve's forward rate over the contract's period.
template <Scalar T>
T futures_price(const RateFutures& futures, const ADCurveElement& curve) {
  const RateDefinition& definition = futures.rate_definition();
  const T forward = read_forward_rate<T>(curve, futures.start_date(), futures.end_date(), definition.compounding(),
                                         definition.frequency());
  // A forward of 0.0525 gives 100 - 5.25 = 94.75, and a negative forward gives a price above 100.
  return 100.0 - 100.0 * forward;
}

}  // namespace

double RateFuturesPricer::handle_value(const RateFuturesTrade& position, RateFuturesState& state) const {
  const RateFutures& futures = position.instrument();
  ADCurveElement& curve = state.get_discount_curve_element(futures.market_index()).curve_mut();
  ValuationInputs inputs;
  inputs.add_curve(curve);
  // Recording starts before the inputs go on, because starting it empties the tape and would
  // discard leaves already placed.
  ValuationRecording recording;
  inputs.put_on_tape();
  const Dual price = futures_price<Dual>(futures, curve);
  // Reached only once pricing has succeeded; the inputs travel with the price so that
  // sensitivities are read from the same curve.
  state.set_value(price, std::move(inputs));
  return price.value();
}

double RateFuturesPricer::handle_plain_value(const RateFuturesTrade& position, RateFuturesState& state) const {
  const RateFutures& futures = position.instrument();
  return futures_price<double>(futures, state.get_discount_curve_element(futures.market_index()).curve());
}

SensitivityMap RateFuturesPricer::handle_sensitivities(const RateFuturesTrade& position,
                                                       RateFuturesState& state) const {
  // A price already held is reused, so its nodes must still be on this thread's tape: another
  // recorded valuation in between would have emptied it.
  if (!state.value()) handle_value(position, state);
  return closed_form_sensitivities(state.value(), "Missing value in futures state",
                                   [&](SensitivityList& list) { state.curve().add_sensitivities(list); });
}

EvaluationResults RateFuturesPricer::evaluate_requests(const RateFuturesTrade& position,
                                                       std::span<const Request> requests,
                                                       const MarketDataProvider& provider) const {
  return evaluate_closed_form<RateFuturesState>(*this, position, requests, provider,
                                                "Missing market-data request for rate futures");
}

}  // namespace corvane
