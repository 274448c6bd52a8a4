// evaluate_closed_form: the one request loop of the closed-form and forward pricers (rate
// futures, caps, caplets, FX and equity forwards and options, CDS). It dates the
// evaluation, asks the pricer what market data the position needs, has the provider
// answer, builds the pricer's state over the answer and runs the pricer's handlers in
// request order through answer_requests.
//
//   EvaluationResults r = evaluate_closed_form<BlackCapState>(pricer, cap, requests, context, "Missing market data request");
//
// A pricer takes part by offering
//   std::optional<MarketDataRequest> market_data_request(const Position&) const
// (or the same with the evaluation date as a second argument, for a request that depends
// on it) and the handlers of answer_requests; a kind it has no handler for is passed over,
// its result left empty. One hook is optional:
//   void validate_position(const Position&, Date evaluation_date) const  runs first of all.
// The state is built as State(std::in_place, answer, Date evaluation_date) when it makes
// the answer in place and takes the date (DatedPricerState's states do), else as
// State(MarketData, Date evaluation_date) when it takes the date, else as
// State(std::in_place, answer) when it makes the answer in place (PricerState's states
// do), else as State(MarketData).
//
// The loop itself neither switches recording nor sweeps the tape: the handlers do. A
// repeated Sensitivities request is answered with the first map (answer_requests), since
// a second sweep would add into the adjoints of the first. A list without Sensitivities
// is answered off the tape when the pricer values on plain doubles too (value_off_tape.hpp).
#pragma once

#include <algorithm>
#include <concepts>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "context/market_data_provider.hpp"
#include "context/market_data_request.hpp"
#include "pricers/closedform/value_off_tape.hpp"
#include "pricers/pricer.hpp"
#include "results/evaluation_results.hpp"
#include "results/request.hpp"
#include "time/date.hpp"
#include "utils/cv_error.hpp"

namespace corvane {

template <class P, class Position>
concept StatesMarketDataRequest = requires(const P& pricer, const Position& position) {
  { pricer.market_data_request(position) } -> std::same_as<std::optional<MarketDataRequest>>;
};

template <class P, class Position>
concept StatesDatedMarketDataRequest = requires(const P& pricer, const Position& position, Date evaluation_date) {
  { pricer.market_data_request(position, evaluation_date) } -> std::same_as<std::optional<MarketDataRequest>>;
};

template <class P, class Position>
concept ValidatesPosition = requires(const P& pricer, const Position& position, Date evaluation_date) {
  pricer.validate_position(position, evaluation_date);
};

// Throws the first CvError met (InvalidValue `missing_request_message` when the pricer
// states no request, the provider's error unchanged, a handler's error); nothing of the
// results gathered so far is returned then. With no request kinds the market data is
// still fetched, so a missing curve fails the call all the same.
template <class State, class P, class Position>
  requires StatesMarketDataRequest<P, Position> || StatesDatedMarketDataRequest<P, Position>
EvaluationResults evaluate_closed_form(const P& pricer, const Position& position, std::span<const Request> requests,
                                       const MarketDataProvider& provider, std::string_view missing_request_message) {
  const Date evaluation_date = provider.evaluation_date();
  if constexpr (ValidatesPosition<P, Position>) pricer.validate_position(position, evaluation_date);
  EvaluationResults results(position.instrument().identifier(), evaluation_date);

  std::optional<MarketDataRequest> request;
  if constexpr (StatesDatedMarketDataRequest<P, Position>) {
    request = pricer.market_data_request(position, evaluation_date);
  } else {
    request = pricer.market_data_request(position);
  }
  if (!request) throw CvError::invalid_value(std::string(missing_request_message));

  const auto answer = [&] { return provider.handle_request(*request); };
  State state = [&] {
    if constexpr (std::constructible_from<State, std::in_place_t, decltype(answer)&, Date>) {
      return State(std::in_place, answer, evaluation_date);
    } else if constexpr (std::constructible_from<State, MarketData, Date>) {
      return State(answer(), evaluation_date);
    } else if constexpr (std::constructible_from<State, std::in_place_t, decltype(answer)&>) {
      return State(std::in_place, answer);
    } else {
      return State(answer());
    }
  }();
  if (requests.empty()) return results;

  if constexpr (ValuesOffTape<P, Position, State>) {
    if (std::find(requests.begin(), requests.end(), Request::Sensitivities) == requests.end()) {
      answer_requests<Position, State>(OffTapeValuation<P>(pricer), position, state, requests, results);
    } else {
      answer_requests<Position, State>(pricer, position, state, requests, results);
    }
  } else {
    answer_requests<Position, State>(pricer, position, state, requests, results);
  }
  return results;
}

}  // namespace corvane
