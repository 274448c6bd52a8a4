// FixFloatCrossCurrencySwap: a fixed leg in the domestic currency against a floating leg
// in the foreign currency, each on its own notional and each with its initial and final
// notional exchange (leg ids 0 and 1, domestic first).
//
//   FixFloatCrossCurrencySwap<double> s = MakeFixFloatCrossCurrencySwap<double>()...build();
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
class FixFloatCrossCurrencySwap final : public Instrument {
 public:
  // Checks nothing: the legs are taken as given.
  FixFloatCrossCurrencySwap(std::string identifier, Leg<T> fixed_leg, Leg<T> floating_leg, MarketIndex floating_index,
                            Currency domestic_currency, Currency foreign_currency);

  std::string identifier() const override { return identifier_; }
  // The domestic fixed leg, then the foreign floating leg.
  const std::vector<Leg<T>>& legs() const noexcept { return legs_; }
  const MarketIndex& floating_index() const noexcept { return floating_index_; }
  Currency domestic_currency() const noexcept { return domestic_currency_; }
  Currency foreign_currency() const noexcept { return foreign_currency_; }

 private:
  std::string identifier_;
  std::vector<Leg<T>> legs_;
  MarketIndex floating_index_;
  Currency domestic_currency_;
  Currency foreign_currency_;
};

extern template class FixFloatCrossCurrencySwap<double>;
extern template class FixFloatCrossCurrencySwap<Dual>;

template <Scalar T>
using FixFloatCrossCurrencySwapTrade = CrossCurrencySwapPosition<FixFloatCrossCurrencySwap<T>>;

}  // namespace corvane
