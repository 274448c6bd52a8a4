// HullWhiteSwaptionState: what the Hull-White swaption pricer holds during one evaluation:
// the market data its request was answered with, and the AD price the valuation leaves
// for the sensitivity sweep.
//
//   HullWhiteSwaptionState state(provider.handle_request(*pricer.market_data_request(position)));
#pragma once

#include <optional>

#include "ad/dual.hpp"
#include "pricers/pricer_state.hpp"

namespace corvane {

class HullWhiteSwaptionState final : public PricerState {
 public:
  HullWhiteSwaptionState() = default;
  explicit HullWhiteSwaptionState(MarketData market_data) : PricerState(std::move(market_data)) {}

  // Empty until a valuation succeeds.
  const std::optional<Dual>& price() const { return price_; }
  void set_price(Dual price) { price_ = price; }

  // Every input of the held market data a fresh leaf of the calling thread's tape: the
  // curves' discount factors (their dependence on the quotes applied after the sweep, by
  // ADCurveElement::add_pillar_sensitivities, which gives the quotes' derivatives bit for bit
  // at a fraction of the nodes), the surfaces' pillars and the FX rates, then, as a
  // calibrated sigma may read a cube, every cube's pillars; each kind in the order of its
  // index's display text. Without market data it does nothing.
  void put_pillars_on_tape();

 private:
  std::optional<Dual> price_;
};

}  // namespace corvane
