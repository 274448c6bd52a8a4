// Pricer: values a position of one product type against a market-data provider. It states
// the market data the position needs, the provider answers, and the pricer fills one
// EvaluationResults with the requested kinds. The Handle* interfaces are the per-kind
// steps a pricer answers, working on its per-evaluation state; answer_requests runs them
// in request order.
//
//   class SwapPricer final : public Pricer<SwapTrade>, public HandleValue<SwapTrade, SwapState> { ... };
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "results/cashflows_table.hpp"
#include "discounting/discount_policy.hpp"
#include "results/evaluation_results.hpp"
#include "results/request.hpp"
#include "results/sensitivity_map.hpp"

namespace corvane {

class MarketDataProvider;
class MarketDataRequest;

template <class Position>
class Pricer {
 public:
  virtual ~Pricer() = default;

  // Throws the first CvError met; nothing of a partly filled result is returned.
  virtual EvaluationResults evaluate(const Position& position, std::span<const Request> requests,
                                     const MarketDataProvider& provider) const = 0;
  // Absent when the pricer cannot state what the position needs.
  virtual std::optional<MarketDataRequest> market_data_request(const Position& position) const = 0;
  // Replaces the policy held before.
  virtual void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) = 0;

 protected:
  Pricer() = default;
  Pricer(const Pricer&) = default;
  Pricer& operator=(const Pricer&) = default;
  Pricer(Pricer&&) = default;
  Pricer& operator=(Pricer&&) = default;
};

// The value handler may leave in the state what later handlers need (an AD value).
template <class Position, class State>
class HandleValue {
 public:
  virtual ~HandleValue() = default;
  virtual double handle_value(const Position& position, State& state) const = 0;
};

template <class Position, class State>
class HandleSensitivities {
 public:
  virtual ~HandleSensitivities() = default;
  virtual SensitivityMap handle_sensitivities(const Position& position, State& state) const = 0;
};

template <class Position, class State>
class HandleFairRate {
 public:
  virtual ~HandleFairRate() = default;
  virtual double handle_fair_rate(const Position& position, State& state) const = 0;
};

template <class Position, class State>
class HandleCashflows {
 public:
  virtual ~HandleCashflows() = default;
  virtual CashflowsTable handle_cashflows(const Position& position, State& state) const = 0;
};

// Answers the requested kinds in list order with the handlers `pricer` implements; a kind
// it does not answer is passed over. A repeated kind replaces the earlier answer, except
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
        if constexpr (std::derived_from<P, HandleValue<Position, State>>) {
          results.price = pricer.handle_value(position, state);
        }
        break;
      case Request::Sensitivities:
        if constexpr (std::derived_from<P, HandleSensitivities<Position, State>>) {
          if (!swept) {
            results.sensitivities = pricer.handle_sensitivities(position, state);
            swept = true;
          }
        }
        break;
      case Request::Cashflows:
        if constexpr (std::derived_from<P, HandleCashflows<Position, State>>) {
          results.cashflows = pricer.handle_cashflows(position, state);
        }
        break;
      case Request::FairRate:
        if constexpr (std::derived_from<P, HandleFairRate<Position, State>>) {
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
