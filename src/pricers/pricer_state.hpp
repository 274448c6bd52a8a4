// PricerState: what a pricer holds during one evaluation: the market data its request was
// answered with, and the lookups every pricer makes in it with their fixed messages.
// Each pricer's own state derives from it and adds what its handlers pass on.
//
//   const DiscountCurveElement& curve = state.get_discount_curve_element(MarketIndexKind::SOFR);
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "ad/dual.hpp"
#include "context/market_data.hpp"

namespace corvane {

class PricerState {
 public:
  PricerState() = default;
  explicit PricerState(MarketData market_data) : market_data_(std::move(market_data)) {}
  // Holds what `answer()` returns, made in its place rather than moved there: an answer's
  // maps are dear to move and to tear down empty for a valuation of a microsecond.
  template <class Answer>
    requires std::is_invocable_r_v<MarketData, Answer&>
  PricerState(std::in_place_t, Answer&& answer) {
    market_data_.emplace(Made<Answer&>{answer});
  }

  const std::optional<MarketData>& market_data() const { return market_data_; }
  void set_market_data(MarketData market_data) { market_data_ = std::move(market_data); }

  // Each throws NotFound "MarketDataResponse not available." before market data is held.
  // NotFound "Fixing for index {index} on date {%Y-%m-%d} not found."
  double get_fixing(const MarketIndex& index, Date date) const;
  // NotFound "Curve for index {index}" and likewise for the other kinds.
  const DiscountCurveElement& get_discount_curve_element(const MarketIndex& index) const;
  const DividendCurveElement& get_dividend_curve_element(const MarketIndex& index) const;
  // The dividend curve of `index` where the answer holds one (an optional dividend curve
  // the context lacks is left out of it), else null; null too before market data is held.
  ADCurveElement* find_dividend_curve(const MarketIndex& index) const;
  // The same for a discount curve, asked for as an optional one.
  ADCurveElement* find_discount_curve(const MarketIndex& index) const;
  const VolatilitySurfaceElement& get_volatility_surface_element(const MarketIndex& index) const;
  const CreditCurveElement& get_credit_curve_element(const MarketIndex& index) const;
  // NotFound "Volatility surface for FX pair {pair}".
  ConstructedElementStore::FxSurface get_fx_volatility_surface(const FxPair& pair) const;
  // Units of `to` per unit of `from`; NotFound "FxStore not available." without FX rates,
  // else the store's own errors.
  Dual get_exchange_rate(Currency from, Currency to) const;
  // Makes the inputs of the held market data fresh leaves of the calling thread's tape:
  // the pillars of every discount, dividend and credit curve and every volatility surface
  // (each kind in the order of its index's display text), then the FX rates. Without
  // market data it does nothing. The curves and surfaces are shared with the context, so
  // every holder sees the new leaves.
  void put_pillars_on_tape();
  // The same, but each curve puts its discount factors on the tape in place of its quotes
  // (ADCurveElement::put_factors_on_tape): after the sweep its sensitivities are read with
  // add_pillar_sensitivities, not from the quotes' adjoints.
  void put_factors_on_tape();
  // The FX rates alone, for a valuation that puts on the tape only the objects it reads
  // (ADCurveElement::put_factors_on_tape, VolatilitySurface::put_pillars_on_tape): nothing
  // without market data or rates.
  void put_fx_rates_on_tape();

 protected:
  const MarketData& held() const;

 private:
  // Converts to the answer by calling for it, so that emplace builds it in place.
  template <class Answer>
  struct Made {
    Answer answer;
    operator MarketData() const { return answer(); }  // NOLINT: the conversion is the point
  };
  std::optional<MarketData> market_data_;
};

}  // namespace corvane
