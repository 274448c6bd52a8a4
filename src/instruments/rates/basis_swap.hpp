// BasisSwap: a single-currency swap of two floating legs on different forward indices
// (say SOFR against 3M term SOFR): the leg on the pay index first (leg id 0), the leg on
// the receive index second. A long holder pays the first and receives the second; a
// short holder the other way round.
//
//   BasisSwap<double> s = MakeBasisSwap<double>().with_pay_market_index(...)...build();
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
class BasisSwap final : public Instrument {
 public:
  // Checks nothing: the legs are taken as given.
  BasisSwap(std::string identifier, Leg<T> pay_leg, Leg<T> receive_leg, MarketIndex pay_market_index,
            MarketIndex receive_market_index, Currency currency);

  std::string identifier() const override { return identifier_; }
  // The pay-index leg, then the receive-index leg, each on its holder's side.
  const std::vector<Leg<T>>& legs() const noexcept { return legs_; }
  const MarketIndex& pay_market_index() const noexcept { return pay_market_index_; }
  const MarketIndex& receive_market_index() const noexcept { return receive_market_index_; }
  Currency currency() const noexcept { return currency_; }

 private:
  std::string identifier_;
  std::vector<Leg<T>> legs_;
  MarketIndex pay_market_index_;
  MarketIndex receive_market_index_;
  Currency currency_;
};

extern template class BasisSwap<double>;
extern template class BasisSwap<Dual>;

template <Scalar T>
using BasisSwapTrade = Position<BasisSwap<T>>;

}  // namespace corvane
