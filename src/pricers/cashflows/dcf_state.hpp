// DCFState: what the discounted cash-flow pricer holds during one evaluation: the market
// data its request was answered with, the legs it walks, the evaluation date, and the AD
// total the valuation leaves for the sensitivity sweep.
//
//   DCFState state(provider.handle_request(request), swap.legs(), provider.evaluation_date());
#pragma once

#include <optional>
#include <span>

#include "ad/dual.hpp"
#include "pricers/pricer_state.hpp"
#include "instruments/cashflows/leg.hpp"
#include "time/date.hpp"

namespace corvane {

class DCFState final : public PricerState {
 public:
  // The legs are borrowed: the position outlives the evaluation that builds the state.
  DCFState(MarketData market_data, std::span<const Leg<Dual>> legs, Date evaluation_date)
      : PricerState(std::move(market_data)), legs_(legs), evaluation_date_(evaluation_date) {}

  std::span<const Leg<Dual>> legs() const { return legs_; }
  Date evaluation_date() const { return evaluation_date_; }

  // The AD total of the last successful valuation; empty before one.
  const std::optional<Dual>& value() const { return value_; }
  void set_value(Dual total) { value_ = total; }

 private:
  std::span<const Leg<Dual>> legs_;
  Date evaluation_date_;
  std::optional<Dual> value_;
};

}  // namespace corvane
