// ClosedFormBlackCapletsPricer: the pricer of a strip of caplets or floorlets valued one by
// one under Black's formula, or Bachelier's when the forward index's surface is quoted in
// normal volatilities, with sensitivities to the pillars of its discount and forward curves
// and to the nodes of that surface. The cap pricer (a cap's caplets) and the caplet pricer
// (one caplet) are this pricer over their trade.
//
//   ClosedFormBlackCapPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
//   EvaluationResults r = pricer.evaluate(cap_trade, requests, context);
//
// A caplet to come is an option with time to expiry from the evaluation date to its accrual
// start; a fixed one is a known amount and a paid one is gone (black_caplet_valuation.hpp); a
// PayShort position is worth minus the long one.
// With sensitivities asked the value is recorded on the calling thread's tape, emptied
// first, and recording is off again on every way out; without, it is made on plain
// doubles off the tape, the same number to the bit.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "context/market_data_request.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/rates/cap_floor.hpp"
#include "pricers/pricer.hpp"
#include "pricers/rates/black_caplet_valuation.hpp"

namespace corvane {

template <class Trade, class State>
class ClosedFormBlackCapletsPricer : public Pricer<Trade> {
 public:
  ClosedFormBlackCapletsPricer() = default;
  explicit ClosedFormBlackCapletsPricer(std::unique_ptr<DiscountPolicy> policy) : policy_(std::move(policy)) {}

  void set_discount_policy(std::unique_ptr<DiscountPolicy> policy) override { policy_ = std::move(policy); }

  // The forward index's curve and surface, then each curve the policy lists and the one it
  // discounts the trade on (COLL:EUR/USD for a EUR cap under USD collateral), and the
  // fixings of the caplets fixed by the evaluation date (black_caplet_market_data_request).
  // Always a request; a context without one of those curves answers NotFound "Discount
  // curve not found for index {index}".
  std::optional<MarketDataRequest> market_data_request(const Trade& position, Date evaluation_date) const;

  // The present value in the trade's currency, recorded, and kept in the state. The
  // policy's errors; InvalidValue "Index is not rate index"; the state's NotFound texts;
  // each caplet's errors (black_caplet_term). After a failure the state keeps the price
  // it held before: no partial sum is stored.
  double handle_value(const Trade& position, State& state) const;
  // The same value on plain doubles, for a request list without sensitivities
  // (value_off_tape.hpp); nothing recorded, nothing kept in the state.
  double handle_plain_value(const Trade& position, State& state) const;
  // Values first when the state holds no price; see black_caplet_sweep.
  SensitivityMap handle_sensitivities(const Trade& position, State& state) const;

 protected:
  // InvalidValue "Missing market data request" cannot happen: the request is always stated.
  EvaluationResults evaluate_requests(const Trade& position, std::span<const Request> requests,
                                      const MarketDataProvider& provider) const override;

 private:
  std::unique_ptr<DiscountPolicy> policy_;
};

extern template class ClosedFormBlackCapletsPricer<CapFloorTrade, BlackCapState>;
extern template class ClosedFormBlackCapletsPricer<CapletFloorletTrade, BlackCapletState>;

}  // namespace corvane
