// FixedRateBond: a bullet or amortising bond paying a fixed coupon on a schedule: one
// fixed leg, always received, with its disbursement, coupons and redemptions. `units` is
// the notional its prices are quoted per (100: prices per 100).
//
//   FixedRateBond<double> b = MakeFixedRateBond<double>().with_identifier("UST-5Y")...build();
#pragma once

#include <optional>
#include <string>

#include "ad/scalar.hpp"
#include "instruments/instrument.hpp"
#include "instruments/cashflows/leg.hpp"
#include "instruments/fixedincome/bond_position.hpp"
#include "rate_conventions/rate_definition.hpp"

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

  // The convention yields are quoted in: the rate definition of the coupons; ValueNotSet
  // "Fixed bond rate definition" for a leg without a rate.
  RateDefinition yield_rate_definition() const;

 private:
  Leg<T> leg_;
  std::string identifier_;
  std::optional<MarketIndex> discount_index_;
  double units_;
  Currency currency_;
};

extern template class FixedRateBond<double>;
extern template class FixedRateBond<Dual>;

template <Scalar T>
using FixedRateBondTrade = BondPosition<FixedRateBond<T>>;

}  // namespace corvane
