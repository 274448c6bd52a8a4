// Swap: a single-currency interest-rate swap: a fixed leg against a floating leg on one
// forward index. The legs are made by MakeSwap; the fixed leg comes first (leg id 0).
//
//   Swap<double> s = MakeSwap<double>().with_identifier("USD-5Y")...build();  // s.legs()[0] is fixed
#pragma once

#include <string>
#include <vector>

#include "ad/scalar.hpp"
#include "instruments/instrument.hpp"
#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/leg.hpp"
#include "instruments/position.hpp"

namespace corvane {

template <Scalar T>
class Swap final : public Instrument {
 public:
  // Checks nothing: the legs are taken as given.
  Swap(std::string identifier, Leg<T> fixed_leg, Leg<T> floating_leg, MarketIndex market_index, Currency currency);

  std::string identifier() const override { return identifier_; }
  // The fixed leg, then the floating leg.
  const std::vector<Leg<T>>& legs() const noexcept { return legs_; }
  const MarketIndex& market_index() const noexcept { return market_index_; }
  Currency currency() const noexcept { return currency_; }

 private:
  std::string identifier_;
  std::vector<Leg<T>> legs_;
  MarketIndex market_index_;
  Currency currency_;
};

extern template class Swap<double>;
extern template class Swap<Dual>;

template <Scalar T>
using SwapTrade = Position<Swap<T>>;

}  // namespace corvane
