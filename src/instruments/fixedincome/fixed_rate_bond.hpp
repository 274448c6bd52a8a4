// FixedRateBond: a bullet or amortising bond paying a fixed coupon on a schedule: one
// fixed leg, always received, with its disbursement, coupons and redemptions. `units` is
// the notional its prices are quoted per (100: prices per 100).
//
//   FixedRateBond<double> b = MakeFixedRateBond<double>().with_identifier("UST-5Y")...build();
#pragma once

#include <optional>
#include <string>

#include "ad/scalar.hpp"
#include "core/instrument.hpp"
#include "instruments/cashflows/leg.hpp"
#include "instruments/fixedincome/bond_pricing_anchor.hpp"
#include "rates/rate_definition.hpp"

namespace corvane {

template <Scalar T>
class FixedRateBond final : public Instrument {
 public:
  FixedRateBond(Leg<T> leg, std::string identifier, std::optional<MarketIndex> discount_index, double units,
                Currency currency);

  // Start and maturity are the leg's dates.
  const Leg<T>& leg() const noexcept { return leg_; }
  std::string identifier() const override { return identifier_; }
  const std::optional<MarketIndex>& discount_index() const noexcept { return discount_index_; }
  double units() const noexcept { return units_; }
  Currency currency() const noexcept { return currency_; }

 private:
  Leg<T> leg_;
  std::string identifier_;
  std::optional<MarketIndex> discount_index_;
  double units_;
  Currency currency_;
};

extern template class FixedRateBond<double>;
extern template class FixedRateBond<Dual>;

// A holding of a fixed-rate bond and the observation it is priced to.
template <Scalar T>
class FixedRateBondTrade {
 public:
  // The anchor is validated (BondPricingAnchor::validate); the notional must be finite
  // and positive: "Notional must be finite and positive, got {}".
  FixedRateBondTrade(FixedRateBond<T> bond, BondPricingAnchor anchor, double notional, Date trade_date,
                     std::optional<Date> settlement_date, Side side, std::optional<DayCounter> spread_day_counter);

  const FixedRateBond<T>& instrument() const noexcept { return bond_; }
  const BondPricingAnchor& pricing_anchor() const noexcept { return anchor_; }
  double notional() const noexcept { return notional_; }
  Date trade_date() const noexcept { return trade_date_; }
  const std::optional<Date>& settlement_date() const noexcept { return settlement_date_; }
  Side side() const noexcept { return side_; }
  const std::optional<DayCounter>& spread_day_counter() const noexcept { return spread_day_counter_; }
  double units() const noexcept { return bond_.units(); }

  std::string identifier() const { return bond_.identifier(); }
  // The convention yields are quoted in: the rate definition of the bond's coupons;
  // ValueNotSet "Fixed bond rate definition" for a leg without a rate.
  RateDefinition yield_rate_definition() const;

 private:
  FixedRateBond<T> bond_;
  BondPricingAnchor anchor_;
  double notional_;
  Date trade_date_;
  std::optional<Date> settlement_date_;
  Side side_;
  std::optional<DayCounter> spread_day_counter_;
};

extern template class FixedRateBondTrade<double>;
extern template class FixedRateBondTrade<Dual>;

}  // namespace corvane
