/*
 * Turns trade terms plus a position into contingent claims through trade_claims and checks
 * identifier, side, notional and leg for a deposit, a bond and a basis swap. The terms describe
 * the contract, while the position gives the trade date, the side held and, where set, the
 * notional the claims carry. A contract that cannot be built, or a bond without a pricing anchor,
 * must end in a CvError with an exact text.
 */
#include "xva/trade_claims.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

const RateDefinition kDepositAct360(DayCounter::Actual360, Compounding::Simple, Frequency::Annual);

FixedRateDepositTerms forward_deposit() {
  FixedRateDepositTerms terms;
  terms.identifier = "DEP-1";
  terms.rate = 0.05;
  terms.notional = 1e6;
  terms.rate_definition = kDepositAct360;
  // Two months after the trade date of the deposit test, so the principal is still to be paid out
  // and appears as a claim.
  terms.start_date = Date(2025, 3, 17);
  terms.maturity_date = Date(2025, 9, 17);
  terms.currency = Currency::USD;
  return terms;
}

// The deposit's signed flows per unit of notional: principal out at the start, principal
// and interest back at maturity.
TEST(TradeClaims, ForwardStartingDepositPaysItsPrincipalOut) {
  TradePositionTerms position;
  position.trade_date = Date(2025, 1, 15);
  // Differs from the contract's 1e6, so the sums below show that the claims use the position's
  // notional.
  position.notional = 2e6;
  const auto claims = trade_claims(forward_deposit(), position);
  double at_start = 0.0;
  double at_maturity = 0.0;
  for (const ContingentClaim& c : claims) {
    EXPECT_EQ(c.trade_id(), "DEP-1");
    // get_if is dereferenced directly, so each claim of the deposit has to be a KnownAmount. The
    // sign of a flow is the amount's own sign times that of the side.
    const double amount = c.notional() *
                          c.evaluation_strategy().get_if<ClaimEvaluationStrategy::KnownAmount>()->amount_per_notional *
                          (c.side() == Side::PayShort ? -1.0 : 1.0);
    (c.payment_date() == Date(2025, 3, 17) ? at_start : at_maturity) += amount;
  }
  EXPECT_DOUBLE_EQ(at_start, -2e6);
  // 17 March to 17 September is 184 days, so the interest is 2e6 * 0.05 * 184 / 360 = 51,111.11
  // and the flow 2,051,111.11.
  EXPECT_NEAR(at_maturity, 2e6 * (1.0 + 0.05 * 184.0 / 360.0), 1e-6);

  // A short position turns the side of both flows; that one is paid and the other received stays
  // in the signs of their amounts.
  position.side = Side::PayShort;
  for (const ContingentClaim& c : trade_claims(forward_deposit(), position)) EXPECT_EQ(c.side(), Side::PayShort);
}

TEST(TradeClaims, BuilderRefusalsPassThrough) {
  FixedRateDepositTerms terms = forward_deposit();
  terms.notional.reset();
  expect_cv_error([&] { (void)trade_claims(terms, TradePositionTerms()); }, CvErrorKind::ValueNotSet,
                  "Value not set error: Notional");
}

TEST(TradeClaims, ABondIsHeldToItsPricingAnchorAsWhenItIsPriced) {
  FixedRateBondTerms terms;
  terms.identifier = "UST-2Y";
  terms.rate = 0.04;
  terms.notional = 100.0;
  terms.rate_definition = kDepositAct360;
  terms.start_date = Date(2025, 1, 15);
  terms.maturity_date = Date(2027, 1, 15);
  terms.currency = Currency::USD;
  TradePositionTerms position;
  position.trade_date = Date(2025, 1, 15);
  position.side = Side::PayShort;
  position.notional = 1e6;
  expect_cv_error([&] { (void)trade_claims(terms, position); }, CvErrorKind::ValueNotSet,
                  "Value not set error: Bond pricing anchor");
  // A contract the builder refuses says so first.
  FixedRateBondTerms reversed = terms;
  // The position still has no pricing anchor here, so both errors apply and the one about the
  // dates has to win.
  std::swap(reversed.start_date, reversed.maturity_date);
  expect_cv_error([&] { (void)trade_claims(reversed, position); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FixedRateBond 'UST-2Y': maturity date 2025-01-15 must be after its start date "
                  "2027-01-15");

  position.pricing_anchor = BondPricingAnchor::z_spread(0.0);
  const auto claims = trade_claims(terms, position);
  // Without this check an empty result would pass the loop below unseen.
  ASSERT_FALSE(claims.empty());
  for (const ContingentClaim& c : claims) {
    EXPECT_EQ(c.trade_id(), "UST-2Y");
    EXPECT_EQ(c.side(), Side::PayShort);
    EXPECT_EQ(c.notional(), 1e6);
  }
}

// A long basis swap pays SOFR and receives term SOFR; a short one pays term SOFR and
// receives SOFR: every claim, coupons and principal flows alike, keeps its leg and index
// and turns its side.
TEST(TradeClaims, AShortBasisSwapPaysTheIndexTheLongOneReceives) {
  BasisSwapTerms terms;
  terms.identifier = "B1";
  terms.notional = 1e6;
  terms.start_date = Date(2025, 1, 17);
  terms.maturity_date = Date(2027, 1, 17);
  terms.currency = Currency::USD;
  terms.pay_market_index = MarketIndex(MarketIndexKind::SOFR);
  terms.receive_market_index = MarketIndex(MarketIndexKind::TermSOFR3m);
  TradePositionTerms position;
  position.trade_date = Date(2025, 1, 15);
  const auto long_claims = trade_claims(terms, position);
  position.side = Side::PayShort;
  const auto short_claims = trade_claims(terms, position);
  // The loop reads both vectors by the same index, so a difference in size has to stop the test.
  ASSERT_EQ(long_claims.size(), short_claims.size());
  std::size_t sofr_coupons = 0;
  for (std::size_t i = 0; i < long_claims.size(); ++i) {
    const ContingentClaim& held_long = long_claims[i];
    const ContingentClaim& held_short = short_claims[i];
    SCOPED_TRACE(std::to_string(held_long.leg_id()) + " " + held_long.payment_date().to_string());
    // Leg 0 is the contract's pay leg, here SOFR, and keeps that number when the position is
    // short.
    const bool sofr_leg = held_long.leg_id() == 0;
    // A claim without a market index, such as a principal flow, skips this check but not the side
    // checks below.
    if (held_long.market_index()) {
      EXPECT_EQ(*held_long.market_index(), sofr_leg ? terms.pay_market_index : terms.receive_market_index);
      sofr_coupons += sofr_leg ? 1 : 0;
    }
    EXPECT_EQ(held_long.side(), sofr_leg ? Side::PayShort : Side::LongReceive);
    EXPECT_EQ(held_short.side(), sofr_leg ? Side::LongReceive : Side::PayShort);
    EXPECT_EQ(held_short.leg_id(), held_long.leg_id());
    EXPECT_EQ(held_short.market_index(), held_long.market_index());
    EXPECT_EQ(held_short.payment_date(), held_long.payment_date());
    EXPECT_EQ(held_short.notional(), held_long.notional());
  }
  EXPECT_EQ(sofr_coupons, 8u);  // two years of quarterly SOFR coupons
}

}  // namespace
}  // namespace corvane
