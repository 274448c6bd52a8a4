// CrossCurrencySwapPosition: a holding of a cross-currency swap, which has a notional in
// each currency: the swap, the domestic and foreign notionals, the trade date and side.
//
//   FixFloatCrossCurrencySwapTrade<Dual> trade(swap, 1e7, 1.09e7, Date(2024, 1, 12), Side::LongReceive);
#pragma once

#include <utility>

#include "instruments/side.hpp"
#include "instruments/product_checks.hpp"
#include "time/date.hpp"

namespace corvane {

template <class I>
class CrossCurrencySwapPosition {
 public:
  // InvalidValue "Domestic notional must be finite and positive, got {}" and the same for
  // the foreign notional: the side carries the direction.
  CrossCurrencySwapPosition(I swap, double domestic_notional, double foreign_notional, Date trade_date, Side side)
      : swap_(std::move(swap)),
        domestic_notional_(domestic_notional),
        foreign_notional_(foreign_notional),
        trade_date_(trade_date),
        side_(side) {
    require_finite_positive(domestic_notional, "Domestic notional");
    require_finite_positive(foreign_notional, "Foreign notional");
  }

  const I& instrument() const noexcept { return swap_; }
  double domestic_notional() const noexcept { return domestic_notional_; }
  double foreign_notional() const noexcept { return foreign_notional_; }
  Date trade_date() const noexcept { return trade_date_; }
  Side side() const noexcept { return side_; }

 private:
  I swap_;
  double domestic_notional_;
  double foreign_notional_;
  Date trade_date_;
  Side side_;
};

}  // namespace corvane
