// Pricer: values a position of one product type against a market-data provider. It states
// the market data the position needs (in its own terms: the discounted cash-flow pricer
// needs the evaluation date as well), the provider answers, and the pricer fills one
// EvaluationResults with the requested kinds. The Handles* concepts are the per-kind
// steps a pricer answers, working on its per-evaluation state; answer_requests runs them
// in request order.
//
//   class SwapPricer final : public Pricer<SwapTrade> { double handle_value(const SwapTrade&, SwapState&) const; };
#pragma once

#include <concepts>
#include <memory>
#include <span>
#include <utility>

#include "results/cashflows_table.hpp"
#include "discounting/discount_policy.hpp"
#include "results/evaluation_results.hpp"
#include "results/request.hpp"
#include "results/sensitivity_map.hpp"

namespace corvane {

class MarketDataProvider;

template <class Position>
class Pricer {
 public:
  virtual ~Pricer() = default;

  // Throws the first CvError met; nothing of a partly filled result is returned. Every
  // pricer's results are checked here, so none reports a NaN or an infinity: InvalidValue
  // "{measure} of trade {identifier} is not finite: {number}" (EvaluationResults::require_finite).
  EvaluationResults evaluate(const Position& position, std::span<const Request> requests,
                             const MarketDataProvider& provider) const {
    EvaluationResults results = evaluate_requests(position, requests, provider);
    results.require_finite();
    return results;
  }
  // Replaces the policy held before.
  virtual void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) = 0;

 protected:
  // The pricer's own answer to `requests`, before the check every result passes.
  virtual EvaluationResults evaluate_requests(const Position& position, std::span<const Request> requests,
                                              const MarketDataProvider& provider) const = 0;

  Pricer() = default;
  Pricer(const Pricer&) = default;
  Pricer& operator=(const Pricer&) = default;
  Pricer(Pricer&&) = default;
  Pricer& operator=(Pricer&&) = default;
};

// The per-kind steps a pricer may answer, each over its per-evaluation state. A pricer
// answers a kind by having the member function; one that cannot answer a kind lacks it and
// does not model the concept, so answer_requests passes the kind over.

// The value handler may leave in the state what later handlers need (an AD value).
template <class P, class Position, class State>
concept HandlesValue = requires(const P& pricer, const Position& position, State& state) {
  { pricer.handle_value(position, state) } -> std::same_as<double>;
};

template <class P, class Position, class State>
concept HandlesSensitivities = requires(const P& pricer, const Position& position, State& state) {
  { pricer.handle_sensitivities(position, state) } -> std::same_as<SensitivityMap>;
};

template <class P, class Position, class State>
concept HandlesFairRate = requires(const P& pricer, const Position& position, State& state) {
  { pricer.handle_fair_rate(position, state) } -> std::same_as<double>;
};

template <class P, class Position, class State>
concept HandlesCashflows = requires(const P& pricer, const Position& position, State& state) {
  { pricer.handle_cashflows(position, state) } -> std::same_as<CashflowsTable>;
};

// Answers the requested kinds in list order with the handlers `pricer` models; a kind it
// does not answer is passed over. A repeated kind replaces the earlier answer, except
// Sensitivities: the backward sweep adds into adjoints that are never cleared, so a second
// sweep over the same tape would report the sum of both. The first map is therefore kept
// and handed out again; nothing in the state changes between two requests of one
// evaluation, so it is the right answer.
template <class Position, class State, class P>
void answer_requests(const P& pricer, const Position& position, State& state, std::span<const Request> requests,
                     EvaluationResults& results) {
  bool swept = false;
  for (const Request request : requests) {
    switch (request) {
      case Request::Value:
        if constexpr (HandlesValue<P, Position, State>) {
          results.price = pricer.handle_value(position, state);
        }
        break;
      case Request::Sensitivities:
        if constexpr (HandlesSensitivities<P, Position, State>) {
          if (!swept) {
            results.sensitivities = pricer.handle_sensitivities(position, state);
            swept = true;
          }
        }
        break;
      case Request::Cashflows:
        if constexpr (HandlesCashflows<P, Position, State>) {
          results.cashflows = pricer.handle_cashflows(position, state);
        }
        break;
      case Request::FairRate:
        if constexpr (HandlesFairRate<P, Position, State>) {
          results.fair_rate = pricer.handle_fair_rate(position, state);
        }
        break;
      case Request::YieldToMaturity:
      case Request::ModifiedDuration:
      case Request::ZSpread:
      case Request::OAS:
        break;  // bond analytics answers these itself
    }
  }
}

}  // namespace corvane
