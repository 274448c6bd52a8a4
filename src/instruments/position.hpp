// Position: a holding of one instrument: the instrument, the notional held, the trade
// date and the side. The side carries the direction, so the notional is a size and must
// be finite and positive.
//
//   FxForwardTrade trade(forward, 1e6, Date(2024, 3, 1), Side::LongReceive);
#pragma once

#include <utility>

#include "instruments/side.hpp"
#include "instruments/product_checks.hpp"
#include "time/date.hpp"

namespace corvane {

template <class I>
class Position {
 public:
  // CvError::InvalidValue "Notional must be finite and positive, got {}".
  Position(I instrument, double notional, Date trade_date, Side side)
      : instrument_(std::move(instrument)), notional_(notional), trade_date_(trade_date), side_(side) {
    require_finite_positive(notional, "Notional");
  }

  const I& instrument() const noexcept { return instrument_; }
  double notional() const noexcept { return notional_; }
  Date trade_date() const noexcept { return trade_date_; }
  Side side() const noexcept { return side_; }

 private:
  I instrument_;
  double notional_;
  Date trade_date_;
  Side side_;
};

}  // namespace corvane
