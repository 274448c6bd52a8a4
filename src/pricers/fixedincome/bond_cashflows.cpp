/*
 * Turns a bond leg and its market data into the plain figures a valuation starts from. resolve_leg
 * comes first: it writes a past fixing or a curve forward into each floating or capped coupon of a
 * copy, and remaining_cashflows then reads the coupon amounts from that copy. One date divides
 * what counts from what does not: redemptions and coupons matter only when paid strictly after
 * settlement, or after the call date in call_principal. The functions share no state between
 * calls.
 */
#include "pricers/fixedincome/bond_cashflows.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "indices/rate_index_details.hpp"
#include "instruments/cashflows/compounded_fixings.hpp"
#include "rates/ad_curve_element.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

CvError unsupported_cashflow() {
  return CvError::invalid_value(
      "Bond pricing engines support fixed, floating, capped/floored coupons and redemptions only");
}

// The amount a coupon pays over its whole accrual period.
Dual coupon_amount(const CashflowType<Dual>& cashflow) {
  // Callers must pass one of three coupon kinds, as the switch in remaining_cashflows does,
  // because the last get_if is dereferenced without a test.
  if (const auto* fixed = cashflow.get_if<FixedRateCoupon<Dual>>()) return fixed->amount();
  if (const auto* floating = cashflow.get_if<FloatingRateCoupon<Dual>>()) return floating->amount();
  const auto& capped = *cashflow.get_if<OptionEmbeddedCoupon<Dual>>();
  return capped.accrued_amount(capped.accrual_start_date(), capped.accrual_end_date());
}

}  // namespace

Dual resolve_coupon_fixing(const MarketData& market_data, const MarketIndex& index, Date accrual_start,
                           Date accrual_end, Date evaluation_date) {
  // The test is strict: with an evaluation date of 10 June, a coupon accruing from 9 June needs a
  // stored fixing, while one starting on 10 June takes the curve's forward.
  // contractual_market_request applies the same test when it asks for fixings, so the two must
  // change together.
  if (accrual_start < evaluation_date) {
    return Dual(require_term_fixing(&market_data.fixings, index, accrual_start, accrual_end, evaluation_date));
  }
  const DiscountCurveElement* curve = market_data.constructed_elements.discount_curve(index);
  if (curve == nullptr) throw CvError::not_found("Forward curve not found for " + index.to_string());
  // The forward stands in for a fixing of this index, so it has to be quoted in the index's own
  // compounding and frequency.
  const RateDefinition definition = index.rate_index_details()->rate_definition();
  return curve->curve().forward_rate(accrual_start, accrual_end, definition.compounding(), definition.frequency());
}

Leg<Dual> resolve_leg(const Leg<Dual>& leg, const MarketData& market_data, Date evaluation_date) {
  Leg<Dual> resolved = leg;
  // Fixed-rate coupons and redemptions match neither branch and stay as copied.
  for (CashflowType<Dual>& cashflow : resolved.cashflows()) {
    if (const auto* floating = cashflow.get_if<FloatingRateCoupon<Dual>>()) {
      floating->set_fixing(resolve_coupon_fixing(market_data, floating->market_index(), floating->accrual_start_date(),
                                                 floating->accrual_end_date(), evaluation_date));
    } else if (auto* capped = cashflow.get_if<OptionEmbeddedCoupon<Dual>>()) {
      capped->set_fixing(resolve_coupon_fixing(market_data, capped->market_index(), capped->accrual_start_date(),
                                               capped->accrual_end_date(), evaluation_date));
    }
  }
  return resolved;
}

std::vector<ResolvedCashflow<Dual>> remaining_cashflows(const Leg<Dual>& leg, Date settlement) {
  std::vector<ResolvedCashflow<Dual>> kept;
  kept.reserve(leg.cashflows().size());
  for (const CashflowType<Dual>& cashflow : leg.cashflows()) {
    switch (cashflow.kind()) {
      // These kinds are refused whatever their date, so even one paid before settlement stops the
      // valuation.
      case CashflowKind::ConstantAmount:
      case CashflowKind::OptionEmbeddedCashflow:
        throw unsupported_cashflow();
      case CashflowKind::Disbursement:
        continue;
      case CashflowKind::Redemption: {
        const auto& redemption = *cashflow.get_if<Redemption>();
        if (redemption.payment_date() > settlement) kept.push_back({redemption.payment_date(), Dual(redemption.amount())});
        continue;
      }
      case CashflowKind::FixedRateCoupon:
      case CashflowKind::FloatingRateCoupon:
      case CashflowKind::OptionEmbeddedCoupon: {
        const Date paid = *cashflow.payment_date();
        // The amount is computed only after the date test, so a coupon already paid cannot fail
        // here on its amount.
        if (paid > settlement) kept.push_back({paid, coupon_amount(cashflow)});
        continue;
      }
    }
  }
  if (kept.empty()) throw CvError::invalid_value("Bond has no cashflows after settlement");
  // The leg need not be in payment order. Stability keeps a last coupon and a redemption paid on
  // the same day in leg order, which fixes the order in which later sums add them.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.payment_date < b.payment_date; });
  return kept;
}

std::vector<ResolvedCashflow<double>> plain_cashflows(const std::vector<ResolvedCashflow<Dual>>& cashflows) {
  std::vector<ResolvedCashflow<double>> plain;
  plain.reserve(cashflows.size());
  // Only the value is kept, so arithmetic on this list does not involve the tape. Entry i is the
  // same flow in both lists.
  for (const auto& cashflow : cashflows) plain.push_back({cashflow.payment_date, cashflow.amount.value()});
  return plain;
}

double call_principal(const Leg<Dual>& leg, Date call_date) {
  double principal = 0.0;
  for (const CashflowType<Dual>& cashflow : leg.cashflows()) {
    // A redemption on the call date itself is left out: with 40 due that day and 60 later, the
    // result is 60.
    if (const auto* redemption = cashflow.get_if<Redemption>(); redemption != nullptr && redemption->payment_date() > call_date) {
      principal += redemption->amount();
    }
  }
  return principal;
}

double outstanding_principal(const Leg<Dual>& leg, Date settlement) {
  const double principal = call_principal(leg, settlement);
  // Written so that a NaN sum fails too.
  if (!(principal > 0.0)) throw CvError::invalid_value("Bond has no outstanding principal after settlement");
  return principal;
}

std::optional<double> quoted_dirty_price(const BondPricingAnchor& anchor, const Leg<Dual>& leg, Date settlement,
                                         double units, double outstanding) {
  switch (anchor.kind()) {
    case BondPricingAnchorKind::ZSpread:
    case BondPricingAnchorKind::OAS:
      return std::nullopt;
    case BondPricingAnchorKind::DirtyPrice:
      return anchor.value();
    case BondPricingAnchorKind::CleanPrice:
      break;
  }
  // Stays zero when no coupon is accruing at settlement, and the dirty price then equals the clean
  // price.
  double accrued = 0.0;
  for (const CashflowType<Dual>& cashflow : leg.cashflows()) {
    if (!cashflow.is_coupon()) continue;
    const bool found = cashflow.visit([&](const auto& coupon) {
      using Coupon = std::decay_t<decltype(coupon)>;
      // The accrual members are named only for types that meet a coupon concept, so the visitor
      // still compiles for the other cash-flow types.
      if constexpr (LinearCoupon<Coupon> || NonLinearCoupon<Coupon>) {
        // Strict at both ends: on an accrual start nothing has accrued, and on the payment
        // date the coupon is paid, not owed. A last coupon paid after a maturity that falls
        // on a holiday has accrued in full between the two.
        if (coupon.accrual_start_date() < settlement && settlement < coupon.payment_date()) {
          const Date accrued_to = std::min(settlement, coupon.accrual_end_date());
          accrued = coupon.accrued_amount(coupon.accrual_start_date(), accrued_to).value();
          return true;
        }
      }
      return false;
    });
    // The first match in leg order ends the search; a later coupon accruing over the same date is
    // not added.
    if (found) break;
  }
  // Accrued is a money amount and is rescaled to the units of the price: with units 100, accrued
  // 12,500 and outstanding 1,000,000, a clean price of 98.5 becomes 98.5 + 1.25 = 99.75. The
  // divisor must not be zero, which outstanding_principal ensures for its result.
  return anchor.value() + units * accrued / outstanding;
}

}  // namespace corvane
