// TradePositionTerms: what a position holds besides its instrument, as plain values: the
// trade date, the side and the amounts that replace the contract's own where given. The
// position builders of the pricing layer read it together with a product's terms record.
//
//   TradePositionTerms held{.trade_date = Date(2025, 1, 13), .side = Side::PayShort, .notional = 5e6};
#pragma once

#include <optional>

#include "instruments/fixedincome/bond_pricing_anchor.hpp"
#include "instruments/side.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

// Every amount present is a size, finite and not negative (the Python Trade checks this
// when it is made): the side carries the direction.
struct TradePositionTerms {
  Date trade_date;
  Side side = Side::LongReceive;
  std::optional<double> notional;
  std::optional<double> domestic_notional;
  std::optional<double> foreign_notional;
  double num_contracts = 1.0;
  std::optional<BondPricingAnchor> pricing_anchor;  // validated
  std::optional<Date> settlement_date;
  std::optional<DayCounter> spread_day_counter;
};

}  // namespace corvane
