// RateFuturesPricer: the price of an interest-rate futures contract implied by the curve
// of its index, 100 - 100 F with F the forward rate over the contract's period, and its
// sensitivities to that curve's pillars. The traded price, the contract size, the number
// of contracts and the side do not enter it, and no convexity adjustment is made.
//
//   RateFuturesPricer pricer;  EvaluationResults r = pricer.evaluate(futures, requests, context);
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <span>

#include "ad/dual.hpp"
#include "context/market_data_request.hpp"
#include "instruments/rates/rate_futures.hpp"
#include "pricers/closedform/valuation_inputs.hpp"
#include "pricers/pricer.hpp"
#include "pricers/pricer_state.hpp"

namespace corvane {

class RateFuturesState final : public PricerState {
 public:
  using PricerState::PricerState;
  // The AD price of the last successful valuation; empty before one.
  const std::optional<Dual>& value() const { return value_; }
  // The curve it was read from, looked up once.
  const ValuationInputs& curve() const { return curve_; }
  void set_value(Dual value, ValuationInputs curve) {
    value_ = value;
    curve_ = std::move(curve);
  }

 private:
  std::optional<Dual> value_;
  ValuationInputs curve_;
};

class RateFuturesPricer final : public Pricer<RateFuturesTrade> {
 public:
  // The discount curve of the contract's index, nothing else; always a request.
  std::optional<MarketDataRequest> market_data_request(const RateFuturesTrade& position) const;
  // Futures are priced off their own index's curve: a discount policy has nothing to choose.
  void set_discount_policy(std::unique_ptr<DiscountPolicy>) override {}

  // Records the price on the calling thread's tape (emptied first) and keeps it in the
  // state; recording is off again on return, a failure included. NotFound "Curve for
  // index {index}"; the curve's own errors.
  double handle_value(const RateFuturesTrade& position, RateFuturesState& state) const;
  // The same price on plain doubles, for a request list without sensitivities
  // (value_off_tape.hpp): the same errors, nothing recorded or kept.
  double handle_plain_value(const RateFuturesTrade& position, RateFuturesState& state) const;
  // d(price)/d(pillar) for each pillar of the index's curve, one entry per label. Values
  // first when the state holds no price.
  SensitivityMap handle_sensitivities(const RateFuturesTrade& position, RateFuturesState& state) const;

 protected:
  // InvalidValue "Missing market-data request for rate futures" never happens: the
  // request is always stated.
  EvaluationResults evaluate_requests(const RateFuturesTrade& position, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;
};

}  // namespace corvane
