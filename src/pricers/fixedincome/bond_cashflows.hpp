// The plain facts every bond engine values from: the leg with each floating and capped or
// floored coupon fixed, the cash flows still to be paid after settlement in date order,
// the principal outstanding after a date, and the dirty price a price anchor quotes.
//
//   const Leg<Dual> fixed = resolve_leg(bond.leg(), market_data, evaluation_date);
//   const std::vector<ResolvedCashflow<Dual>> flows = remaining_cashflows(fixed, settlement);
#pragma once

#include <optional>
#include <vector>

#include "ad/dual.hpp"
#include "ad/scalar.hpp"
#include "context/market_data.hpp"
#include "instruments/cashflows/leg.hpp"
#include "instruments/fixedincome/bond_pricing_anchor.hpp"
#include "time/date.hpp"

namespace corvane {

// One cash flow still to be paid.
template <Scalar T>
struct ResolvedCashflow {
  Date payment_date;
  T amount;
};

// A copy of `leg` whose floating and option-embedded coupons all carry their fixing,
// past coupons included (every past fixing of a bond is required). The leg itself is
// never changed. Errors of resolve_coupon_fixing pass through.
Leg<Dual> resolve_leg(const Leg<Dual>& leg, const MarketData& market_data, Date evaluation_date);

// The fixing of a coupon on `index` accruing from `accrual_start` to `accrual_end`:
// before the evaluation date the stored fixing on the accrual start (a fresh tape leaf
// while recording), else NotFound naming the coupon, the date and what to add, as every
// coupon missing a past fixing is named (missing_term_fixing, compounded_fixings.hpp);
// otherwise the forward of the index's curve over the accrual period under the index's
// rate definition, NotFound "Forward curve not found for {index}" without that curve.
Dual resolve_coupon_fixing(const MarketData& market_data, const MarketIndex& index, Date accrual_start,
                           Date accrual_end, Date evaluation_date);

// The coupons and redemptions paid strictly after `settlement`, stably sorted by payment
// date; disbursements are skipped. InvalidValue "Bond pricing engines support fixed,
// floating, capped/floored coupons and redemptions only" for any other kind, "Bond has
// no cashflows after settlement" when none is left; a coupon's amount error passes through.
std::vector<ResolvedCashflow<Dual>> remaining_cashflows(const Leg<Dual>& leg, Date settlement);

// The same list with each amount reduced to its value, in the same order.
std::vector<ResolvedCashflow<double>> plain_cashflows(const std::vector<ResolvedCashflow<Dual>>& cashflows);

// The sum of the redemptions dated strictly after `settlement`; InvalidValue "Bond has no
// outstanding principal after settlement" unless it is positive.
double outstanding_principal(const Leg<Dual>& leg, Date settlement);

// The sum of the redemptions dated strictly after `call_date`, unchecked (0 when none).
double call_principal(const Leg<Dual>& leg, Date call_date);

// The dirty price a price anchor quotes: a dirty price as it is, a clean price plus units
// × accrued / outstanding principal, the accrued amount being that of the first coupon
// whose accrual period strictly contains `settlement`; none for a spread anchor.
std::optional<double> quoted_dirty_price(const BondPricingAnchor& anchor, const Leg<Dual>& leg, Date settlement,
                                         double units, double outstanding);

}  // namespace corvane
