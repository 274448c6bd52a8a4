// FloatFloatCrossCurrencySwap: a floating leg in the domestic currency against a floating
// leg in the foreign currency (a cross-currency basis swap), each on its own notional and
// each with its initial and final notional exchange (leg ids 0 and 1, domestic first).
//
//   FloatFloatCrossCurrencySwap<double> s = MakeFloatFloatCrossCurrencySwap<double>()...build();
#pragma once

#include <string>
#include <vector>

#include "ad/scalar.hpp"
#include "instruments/instrument.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/leg.hpp"
#include "instruments/rates/cross_currency_swap_position.hpp"

namespace corvane {

template <Scalar T>
class FloatFloatCrossCurrencySwap final : public Instrument {
 public:
  // Checks nothing: the legs are taken as given.
  FloatFloatCrossCurrencySwap(std::string identifier, Leg<T> domestic_leg, Leg<T> foreign_leg,
                              MarketIndex domestic_market_index, MarketIndex foreign_market_index,
                              Currency domestic_currency, Currency foreign_currency);

  std::string identifier() const override { return identifier_; }
  // The domestic leg, then the foreign leg.
  const std::vector<Leg<T>>& legs() const noexcept { return legs_; }
  const MarketIndex& domestic_market_index() const noexcept { return domestic_market_index_; }
  const MarketIndex& foreign_market_index() const noexcept { return foreign_market_index_; }
  Currency domestic_currency() const noexcept { return domestic_currency_; }
  Currency foreign_currency() const noexcept { return foreign_currency_; }

 private:
  std::string identifier_;
  std::vector<Leg<T>> legs_;
  MarketIndex domestic_market_index_;
  MarketIndex foreign_market_index_;
  Currency domestic_currency_;
  Currency foreign_currency_;
};

extern template class FloatFloatCrossCurrencySwap<double>;
extern template class FloatFloatCrossCurrencySwap<Dual>;

template <Scalar T>
using FloatFloatCrossCurrencySwapTrade = CrossCurrencySwapPosition<FloatFloatCrossCurrencySwap<T>>;

}  // namespace corvane
