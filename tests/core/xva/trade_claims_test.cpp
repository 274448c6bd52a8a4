#include "xva/trade_claims.hpp"

#include <gtest/gtest.h>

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
  position.notional = 2e6;
  const auto claims = trade_claims(forward_deposit(), position);
  double at_start = 0.0;
  double at_maturity = 0.0;
  for (const ContingentClaim& c : claims) {
    EXPECT_EQ(c.trade_id(), "DEP-1");
    const double amount = c.notional() *
                          c.evaluation_strategy().get_if<ClaimEvaluationStrategy::KnownAmount>()->amount_per_notional *
                          (c.side() == Side::PayShort ? -1.0 : 1.0);
    (c.payment_date() == Date(2025, 3, 17) ? at_start : at_maturity) += amount;
  }
  EXPECT_DOUBLE_EQ(at_start, -2e6);
  EXPECT_NEAR(at_maturity, 2e6 * (1.0 + 0.05 * 184.0 / 360.0), 1e-6);

  position.side = Side::PayShort;
  for (const ContingentClaim& c : trade_claims(forward_deposit(), position)) EXPECT_EQ(c.side(), Side::PayShort);
}

TEST(TradeClaims, BuilderRefusalsPassThrough) {
  FixedRateDepositTerms terms = forward_deposit();
  terms.notional.reset();
  expect_cv_error([&] { (void)trade_claims(terms, TradePositionTerms()); }, CvErrorKind::ValueNotSet,
                  "Value not set error: Notional");
}

TEST(TradeClaims, BondNeedsNoPricingAnchor) {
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
  const auto claims = trade_claims(terms, position);
  ASSERT_FALSE(claims.empty());
  for (const ContingentClaim& c : claims) {
    EXPECT_EQ(c.trade_id(), "UST-2Y");
    EXPECT_EQ(c.side(), Side::PayShort);
    EXPECT_EQ(c.notional(), 1e6);
  }
}

}  // namespace
}  // namespace corvane
