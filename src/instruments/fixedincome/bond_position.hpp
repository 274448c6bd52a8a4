// BondPosition: a holding of a bond and the market observation it is priced to (a price,
// a Z-spread or an OAS), with the notional held, the trade and optional settlement dates,
// the side and an optional day counter for the spread.
//
//   FixedRateBondTrade<Dual> trade(bond, BondPricingAnchor::clean_price(99.5), 1e6, trade_date,
//                                  std::nullopt, Side::LongReceive, std::nullopt);
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "instruments/side.hpp"
#include "instruments/fixedincome/bond_pricing_anchor.hpp"
#include "instruments/product_checks.hpp"
#include "rate_conventions/rate_definition.hpp"
#include "time/date.hpp"
#include "time/day_counter.hpp"

namespace corvane {

template <class B>
class BondPosition {
 public:
  // The anchor is validated (BondPricingAnchor::validate); the notional must be finite
  // and positive: "Notional must be finite and positive, got {}".
  BondPosition(B bond, BondPricingAnchor anchor, double notional, Date trade_date, std::optional<Date> settlement_date,
               Side side, std::optional<DayCounter> spread_day_counter)
      : bond_(std::move(bond)),
        anchor_(anchor),
        notional_(notional),
        trade_date_(trade_date),
        settlement_date_(settlement_date),
        side_(side),
        spread_day_counter_(spread_day_counter) {
    anchor_.validate();
    require_finite_positive(notional_, "Notional");
  }

  const B& instrument() const noexcept { return bond_; }
  const BondPricingAnchor& pricing_anchor() const noexcept { return anchor_; }
  double notional() const noexcept { return notional_; }
  Date trade_date() const noexcept { return trade_date_; }
  const std::optional<Date>& settlement_date() const noexcept { return settlement_date_; }
  Side side() const noexcept { return side_; }
  const std::optional<DayCounter>& spread_day_counter() const noexcept { return spread_day_counter_; }
  // The principal that prices and call strikes are quoted per.
  double units() const noexcept { return bond_.units(); }

  std::string identifier() const { return bond_.identifier(); }
  // The convention yields are quoted in, as the bond defines it.
  RateDefinition yield_rate_definition() const { return bond_.yield_rate_definition(); }

 private:
  B bond_;
  BondPricingAnchor anchor_;
  double notional_;
  Date trade_date_;
  std::optional<Date> settlement_date_;
  Side side_;
  std::optional<DayCounter> spread_day_counter_;
};

}  // namespace corvane
