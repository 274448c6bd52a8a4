// SteppedCouponBond: a callable bond whose coupon definition (fixed, floating, or floating
// with a floor or cap) and outstanding notional may change from period to period; the
// issuer may call it inside the windows of its call schedule. Exists over the AD number
// only: it is built for pricing.
//
//   SteppedCouponBond bond = MakeSteppedCouponBond().with_coupons({...}).with_call_schedule({...})...build();
#pragma once

#include <string>
#include <vector>

#include "ad/dual.hpp"
#include "instruments/instrument.hpp"
#include "instruments/cashflows/leg.hpp"
#include "instruments/fixedincome/bond_position.hpp"
#include "instruments/fixedincome/call_schedule_entry.hpp"
#include "rate_conventions/rate_definition.hpp"

namespace corvane {

// InvalidValue "Stepped-coupon bond requires at least one notional percentage", "Outstanding-
// notional percentages must be in (0, 1], got {}", "The first outstanding-notional
// percentage must be 1.0" (within 1e-12), "Outstanding-notional percentages must be
// non-increasing".
void validate_notional_percentages(const std::vector<double>& percentages);

class SteppedCouponBond final : public Instrument {
 public:
  // InvalidValue, in this order: "Stepped-coupon bond units must be finite and positive",
  // "Stepped-coupon bond requires at least one coupon definition", the coupon definitions'
  // own errors, validate_notional_percentages', "Stepped-coupon bond leg requires an
  // initial disbursement", each call entry's validate() and "Bond call window {start}
  // through {end} must follow start {issue} and precede final payment {last}", then
  // "Bond call schedule contains overlapping inclusive windows". The call schedule is
  // kept sorted by start date.
  SteppedCouponBond(std::string identifier, Leg<Dual> leg, Currency currency, std::vector<CashflowType<Dual>> coupons,
                    std::vector<double> notional_percentages, double units, std::vector<CallScheduleEntry> call_schedule);

  std::string identifier() const override { return identifier_; }
  const Leg<Dual>& leg() const noexcept { return leg_; }
  Currency currency() const noexcept { return currency_; }
  const std::vector<CashflowType<Dual>>& coupons() const noexcept { return coupons_; }
  const std::vector<double>& notional_percentages() const noexcept { return notional_percentages_; }
  // Sorted by start date; empty for a bond without calls.
  const std::vector<CallScheduleEntry>& call_schedule() const noexcept { return call_schedule_; }
  double units() const noexcept { return units_; }

  // Always InvalidValue: a yield over changing coupons and calls has no single meaning.
  RateDefinition yield_rate_definition() const;

 private:
  std::string identifier_;
  Leg<Dual> leg_;
  Currency currency_;
  std::vector<CashflowType<Dual>> coupons_;
  std::vector<double> notional_percentages_;
  std::vector<CallScheduleEntry> call_schedule_;
  double units_;
};

using SteppedCouponBondTrade = BondPosition<SteppedCouponBond>;

}  // namespace corvane
