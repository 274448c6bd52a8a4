// The Black valuation of one caplet or floorlet, shared by the cap and caplet pricers,
// with the market data both state and the request and sensitivity steps they share.
// The forward F over the accrual period comes from the curve of the forward index, the
// volatility from that index's surface at the fixing date and strike (read as a Black
// volatility whatever the surface's type), the discount factor from the curve the
// discount policy names; time to expiry runs from the position's trade date to the
// accrual start. The position's side is not read: a cap is valued as held long.
//
//   const Dual term = black_caplet_term(caplet, market, notional, trade_date);  // P B(F, K, sigma, T) tau N
#pragma once

#include <memory>
#include <optional>

#include "ad/dual.hpp"
#include "context/market_data_request.hpp"
#include "discounting/discount_policy.hpp"
#include "instruments/discountable.hpp"
#include "instruments/rates/cap_floor.hpp"
#include "pricers/pricer_state.hpp"
#include "rates/conventions/rate_definition.hpp"
#include "results/sensitivity_map.hpp"

namespace corvane {

class ADCurveElement;
class VolatilitySurface;

// BlackCapState and BlackCapletState: the answer to the request and the AD price of the
// last successful valuation (empty before one).
class BlackCapletMarketState : public PricerState {
 public:
  using PricerState::PricerState;
  const std::optional<Dual>& price() const { return price_; }
  void set_price(Dual price) { price_ = price; }

 private:
  std::optional<Dual> price_;
};

class BlackCapState final : public BlackCapletMarketState {
 public:
  using BlackCapletMarketState::BlackCapletMarketState;
};

class BlackCapletState final : public BlackCapletMarketState {
 public:
  using BlackCapletMarketState::BlackCapletMarketState;
};

// What one caplet is valued against.
struct BlackCapletMarket {
  const ADCurveElement& forward_curve;
  const ADCurveElement& discount_curve;
  const VolatilitySurface& surface;
  RateDefinition definition;  // of the forward index
};

// ((P B) tau) N as one tape node, B the Black call (caplet) or put (floorlet). The strike
// is Absolute(x): x; Atm: F; Relative(x): F (1 + x), all plain numbers. InvalidValue
// "strike must be positive", then "time to expiry must be positive" from the Black
// formula; the curves' and the surface's errors pass through.
Dual black_caplet_term(const CapletFloorlet& caplet, const BlackCapletMarket& market, double notional,
                       Date trade_date);

// The index whose curve discounts `instrument`: the policy's answer, the forward index
// without one. The policy's errors pass through.
MarketIndex caplet_discount_index(const DiscountPolicy* policy, const Discountable& instrument,
                                  const MarketIndex& forward_index);

// The curve and surface of the forward index, then, under a policy, the curve of each
// index it may answer with that is not asked for yet.
MarketDataRequest black_caplet_market_data_request(const DiscountPolicy* policy, const MarketIndex& forward_index);

// Sweeps back once from the state's price and gives d(price)/d(input) for the pillars
// of the discount curve, of the forward curve when it is another, and the nodes of the
// surface, one entry per label. Unexpected "State does not contain price after value
// computation." without a price; NodeNotIndexed for a price off the tape.
SensitivityMap black_caplet_sweep(const BlackCapletMarketState& state, const DiscountPolicy* policy,
                                  const Discountable& instrument, const MarketIndex& forward_index);

}  // namespace corvane
