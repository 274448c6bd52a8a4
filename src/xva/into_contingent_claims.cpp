/*
 * Turns the cash flows of legs, bonds and swaps into claims by filling one builder per flow. The
 * public overloads settle which leg, side and trade id apply, then hand over to a shared loop that
 * sets the fields common to a leg once. A switch on the cash-flow kind adds the notional, dates
 * and evaluation strategy, and the builder's build() checks the result. An exception at any flow
 * leaves through the overload, whose local vector goes with it.
 */
#include "xva/into_contingent_claims.hpp"

#include <string>
#include <utility>

#include "indices/rate_index_details.hpp"
#include "utils/cv_error.hpp"
#include "utils/internal_fault.hpp"
#include "xva/make_contingent_claim.hpp"

namespace corvane {
namespace {

using Strategy = ClaimEvaluationStrategy;

// The leg's forward index, where set, overrides the coupon's own. The result refers to one of the
// two arguments, so it must be used while both live; the callers pass it straight to
// with_market_index, which takes its own copy.
const MarketIndex& forward_index_of(const Leg<double>& leg, const MarketIndex& own_index) {
  return leg.forward_index() ? *leg.forward_index() : own_index;
}

// The amount travels as the notional and the strategy carries only the sign: a disbursement of 100
// becomes notional 100 with KnownAmount{-1.0}. The side set in the common builder is left as it
// is.
MakeContingentClaim fixed_amount(const MakeContingentClaim& claim, const FixedAmountCashflow& flow, double sign) {
  return claim.with_notional(flow.amount())
      .with_payment_date(flow.payment_date())
      .with_evaluation_strategy(Strategy::KnownAmount{sign});
}

MakeContingentClaim claim_of(const CashflowType<double>& cashflow, const Leg<double>& leg,
                             const MakeContingentClaim& common) {
  // Each get_if below is dereferenced unchecked, which relies on kind() naming the alternative
  // actually held. The setters return changed copies, so `common` stays clean for the next cash
  // flow.
  switch (cashflow.kind()) {
    case CashflowKind::FixedRateCoupon: {
      const auto& coupon = *cashflow.get_if<FixedRateCoupon<double>>();
      // The day counter is that of the coupon's rate. A year fraction of 0.5 at a rate of 0.04
      // gives 0.02 per unit of notional.
      const double year_fraction = coupon.rate().rate_definition().day_counter().year_fraction(
          coupon.accrual_start_date(), coupon.accrual_end_date());
      // The coupon's amount per notional straight away: dividing its amount by the
      // notional would be 0/0 on a zero notional.
      return common.with_notional(coupon.notional())
          .with_payment_date(coupon.payment_date())
          .with_accrual_start(coupon.accrual_start_date())
          .with_accrual_end(coupon.accrual_end_date())
          .with_evaluation_strategy(Strategy::KnownAmount{year_fraction * coupon.rate().rate()});
    }
    case CashflowKind::FloatingRateCoupon: {
      const auto& coupon = *cashflow.get_if<FloatingRateCoupon<double>>();
      // A coupon without overnight conventions passes; only conventions that are present and not
      // standard are refused, before any claim is made for the coupon.
      if (coupon.overnight_conventions() && !coupon.overnight_conventions()->is_standard()) {
        throw CvError::not_implemented("Nonstandard overnight observation conventions are not supported by XVA "
                                       "claim conversion");
      }
      // The fixing date is the accrual start itself, with no fixing lag applied.
      return common.with_notional(coupon.notional())
          .with_payment_date(coupon.payment_date())
          .with_market_index(forward_index_of(leg, coupon.market_index()))
          .with_fixing_date(coupon.accrual_start_date())
          .with_accrual_start(coupon.accrual_start_date())
          .with_accrual_end(coupon.accrual_end_date())
          .with_evaluation_strategy(Strategy::FloatingRate{coupon.spread(), coupon.day_counter()});
    }
    case CashflowKind::OptionEmbeddedCoupon: {
      const auto& coupon = *cashflow.get_if<OptionEmbeddedCoupon<double>>();
      // The day counter comes from the coupon's own index even when the leg's forward index
      // replaces it as the claim's market index.
      return common.with_notional(coupon.notional())
          .with_payment_date(coupon.payment_date())
          .with_market_index(forward_index_of(leg, coupon.market_index()))
          .with_fixing_date(coupon.accrual_start_date())
          .with_accrual_start(coupon.accrual_start_date())
          .with_accrual_end(coupon.accrual_end_date())
          .with_evaluation_strategy(Strategy::OptionEmbeddedRate{coupon.payoff(), coupon.spread(),
                                                                 rate_day_counter(coupon.market_index())});
    }
    case CashflowKind::Redemption:
      return fixed_amount(common, *cashflow.get_if<Redemption>(), 1.0);
    case CashflowKind::Disbursement:
      return fixed_amount(common, *cashflow.get_if<Disbursement>(), -1.0);
    case CashflowKind::ConstantAmount:
      return fixed_amount(common, *cashflow.get_if<ConstantAmount>(), 1.0);
    case CashflowKind::OptionEmbeddedCashflow: {
      const auto& flow = *cashflow.get_if<OptionEmbeddedCashflow<double>>();
      // Payment and payoff both take the leg's last date, and the fixing and accrual dates stay
      // unset.
      return common.with_notional(flow.notional())
          .with_payment_date(leg.last_date())
          .with_market_index(forward_index_of(leg, flow.market_index()))
          .with_evaluation_strategy(Strategy::IndexPayoff{flow.payoff(), leg.last_date()});
    }
  }
  // Every case above returns or throws, so only a kind without a case gets here. As the switch has
  // no default, a compiler that checks enum switches can point out a newly added kind.
  throw InternalFault("unknown cash-flow kind " + std::to_string(static_cast<int>(cashflow.kind())));
}

void append_claims(const Leg<double>& leg, Side side, std::string_view trade_id,
                   std::vector<ContingentClaim>& claims) {
  // The side is a parameter rather than read from the leg, because a bond's holding can turn it.
  const MakeContingentClaim common = MakeContingentClaim()
                                         .with_trade_id(std::string(trade_id))
                                         .with_leg_id(leg.leg_id())
                                         .with_side(side)
                                         .with_currency(leg.currency());
  for (const CashflowType<double>& cashflow : leg.cashflows()) claims.push_back(claim_of(cashflow, leg, common).build());
}

}  // namespace

std::vector<ContingentClaim> into_contingent_claims(const Leg<double>& leg, std::string_view trade_id) {
  std::vector<ContingentClaim> claims;
  claims.reserve(leg.cashflows().size());
  append_claims(leg, leg.side(), trade_id, claims);
  return claims;
}

std::vector<ContingentClaim> into_contingent_claims(const std::vector<Leg<double>>& legs, std::string_view trade_id) {
  std::vector<ContingentClaim> claims;
  // Each leg brings its own side, so a swap's paying and receiving legs keep their directions in
  // the one list.
  for (const Leg<double>& leg : legs) append_claims(leg, leg.side(), trade_id, claims);
  return claims;
}

std::vector<ContingentClaim> into_contingent_claims(const FixedRateBond<double>& bond, Side side,
                                                    std::string_view trade_id) {
  const Leg<double>& leg = bond.leg();
  const bool held_short = side == Side::PayShort;
  // The two sides combine like signs: equal ones give LongReceive, different ones PayShort. A
  // receiving leg held short compares true with false and so pays; a paying leg held short would
  // receive.
  const Side claim_side = held_short == (leg.side() == Side::PayShort) ? Side::LongReceive : Side::PayShort;
  std::vector<ContingentClaim> claims;
  claims.reserve(leg.cashflows().size());
  append_claims(leg, claim_side, trade_id, claims);
  return claims;
}

std::vector<ContingentClaim> into_contingent_claims(const FixedRateBondTrade<double>& position,
                                                    std::string_view trade_id) {
  return into_contingent_claims(position.instrument(), position.side(), trade_id);
}

std::vector<ContingentClaim> into_contingent_claims(const SwapTrade<double>& position) {
  const Swap<double>& swap = position.instrument();
  // The identifier comes from the swap, so this overload lacks the trade_id argument that the
  // IntoContingentClaims concept calls with.
  return into_contingent_claims(swap.legs(), swap.identifier());
}

}  // namespace corvane
