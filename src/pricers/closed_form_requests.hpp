// The request loop of a closed-form pricer: the pricer's market-data request (or its own
// message when it has none), the provider's answer in a fresh state, then each requested
// kind answered by the pricer's handlers in list order (answer_requests).
//
//   return answer_closed_form<FxForwardState>(*this, trade, requests, provider, "Missing market-data request for FX forward");
#pragma once

#include <optional>
#include <span>
#include <string>

#include "context/market_data_provider.hpp"
#include "context/market_data_request.hpp"
#include "pricers/pricer.hpp"
#include "results/evaluation_results.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

// With no requests the market data is still fetched, so a missing curve fails the call.
// `answer` has the provider answer the request (provider.handle_request unless a pricer
// needs more than one try).
template <class State, class P, class Position, class Answer>
EvaluationResults answer_closed_form(const P& pricer, const Position& position, std::span<const Request> requests,
                                     const MarketDataProvider& provider, const char* missing_request,
                                     const Answer& answer) {
  const Date evaluation_date = provider.evaluation_date();
  std::optional<MarketDataRequest> request = pricer.market_data_request(position);
  if (!request) throw CvError::invalid_value(missing_request);
  EvaluationResults results(position.instrument().identifier(), evaluation_date);
  State state(answer(*request));
  answer_requests<Position>(pricer, position, state, requests, results);
  return results;
}

template <class State, class P, class Position>
EvaluationResults answer_closed_form(const P& pricer, const Position& position, std::span<const Request> requests,
                                     const MarketDataProvider& provider, const char* missing_request) {
  return answer_closed_form<State>(pricer, position, requests, provider, missing_request,
                                   [&](const MarketDataRequest& request) { return provider.handle_request(request); });
}

}  // namespace corvane
