// OptionEmbeddedCashflow: a payment of a payoff expression of an index fixing on a
// notional. It carries no date of its own: readers take it from the leg that holds it.
//
//   OptionEmbeddedCashflow<double> digital(PayoffOps::underlying(), MarketIndex(MarketIndexKind::SOFR), 1e6);
#pragma once

#include "ad/scalar.hpp"
#include "indices/market_index.hpp"
#include "instruments/cashflows/payoff_ops.hpp"

namespace corvane {

template <Scalar T>
class OptionEmbeddedCashflow {
 public:
  // A notional whose value is not finite is CvError::InvalidValue "Coupon notional must be
  // finite, got {}".
  OptionEmbeddedCashflow(PayoffOps payoff, MarketIndex market_index, T notional);

  const PayoffOps& payoff() const noexcept { return payoff_; }
  const MarketIndex& market_index() const noexcept { return market_index_; }
  const T& notional() const noexcept { return notional_; }

 private:
  PayoffOps payoff_;
  MarketIndex market_index_;
  T notional_;
};

extern template class OptionEmbeddedCashflow<double>;
extern template class OptionEmbeddedCashflow<Dual>;

}  // namespace corvane
