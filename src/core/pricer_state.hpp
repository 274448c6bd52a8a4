// PricerState: what a pricer holds during one evaluation: the market data its request was
// answered with, and the lookups every pricer makes in it with their fixed messages.
// Each pricer's own state derives from it and adds what its handlers pass on.
//
//   const DiscountCurveElement& curve = state.get_discount_curve_element(MarketIndexKind::SOFR);
#pragma once

#include <optional>

#include "core/market_data.hpp"

namespace corvane {

class PricerState {
 public:
  PricerState() = default;
  explicit PricerState(MarketData market_data) : market_data_(std::move(market_data)) {}

  const std::optional<MarketData>& market_data() const { return market_data_; }
  void set_market_data(MarketData market_data) { market_data_ = std::move(market_data); }

  // Each throws NotFound "MarketDataResponse not available." before market data is held.
  // NotFound "Fixing for index {index} on date {%Y-%m-%d} not found."
  double get_fixing(const MarketIndex& index, Date date) const;
  // NotFound "Curve for index {index}" and likewise for the other kinds.
  const DiscountCurveElement& get_discount_curve_element(const MarketIndex& index) const;
  const DividendCurveElement& get_dividend_curve_element(const MarketIndex& index) const;
  const VolatilitySurfaceElement& get_volatility_surface_element(const MarketIndex& index) const;
  const CreditCurveElement& get_credit_curve_element(const MarketIndex& index) const;
  // NotFound "Volatility surface for FX pair {pair}".
  ConstructedElementStore::FxSurface get_fx_volatility_surface(const FxPair& pair) const;

 protected:
  const MarketData& held() const;

 private:
  std::optional<MarketData> market_data_;
};

}  // namespace corvane
