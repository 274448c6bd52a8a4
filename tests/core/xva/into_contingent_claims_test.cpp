/*
 * Checks how cash flows, legs, swap trades and bond positions turn into XVA contingent claims.
 * Helpers build a small EUR leg, a swap builder and a capped payoff; each test passes such an
 * input to into_contingent_claims and reads back the claims' dates, index, side, notional and
 * evaluation strategy. One test goes further and evaluates claims on a hand-made simulation
 * response, comparing the value with the coupon's own amount. Tests that match claims by position
 * rely on their order following the leg's cash flows.
 */
#include "xva/into_contingent_claims.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indices/rate_index_details.hpp"
#include "instruments/cashflows/make_leg.hpp"
#include "instruments/fixedincome/make_fixed_rate_bond.hpp"
#include "instruments/rates/make_swap.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

using Strategy = ClaimEvaluationStrategy;

// The accrual period is 180 days under 30/360, so an annual rate is halved: 5 % gives 0.025 per
// unit of notional. Payment falls two days after accrual end and the leg's last date is later
// still, so a claim that picked the wrong date would not match.
const Date kClaimStart(2024, 1, 15);
const Date kClaimEnd(2024, 7, 15);
const Date kClaimPay(2024, 7, 17);
const Date kLegLast(2025, 1, 15);
// The leg index and the coupon index differ on purpose: a claim's market index then shows which of
// the two it was taken from.
const MarketIndex kLegEuribor(MarketIndexKind::EURIBOR6m);
const MarketIndex kCouponEuribor(MarketIndexKind::EURIBOR3m);
const RateDefinition kThirty360(DayCounter::Thirty360, Compounding::Simple, Frequency::Annual);

// Takes the flows by value, so callers that pass a named vector can still read it after the
// conversion. The leg id is 3 and the leg's last date is kLegLast; both are expected again in the
// claims.
Leg<double> leg_of(std::vector<CashflowType<double>> flows, std::optional<MarketIndex> forward_index,
                   Side side = Side::PayShort) {
  return Leg<double>(std::move(flows), Currency::EUR, side, AssetClass::InterestRate, std::nullopt,
                     std::move(forward_index), std::nullopt, std::nullopt, 3, kClaimEnd, kLegLast);
}

// The payoff is the lower of the underlying and 0.04: an underlying of 0.06 gives 0.04, one of
// 0.02 stays 0.02.
PayoffOps cap_payoff() { return PayoffOps::min(PayoffOps::underlying(), PayoffOps::constant(0.04)); }

// An empty optional is a demand too: the claim must then have no value in that field, not merely
// an unchecked one.
struct ExpectedClaim {
  double notional;
  Date payment_date;
  std::optional<MarketIndex> market_index;
  std::optional<Date> fixing_date;
  std::optional<Date> accrual_start;
  std::optional<Date> accrual_end;
  ClaimStrategyKind kind;
};

TEST(IntoContingentClaims, EachCashFlowKindBecomesOneClaim) {
  const std::vector<CashflowType<double>> flows = {
      FixedRateCoupon<double>(InterestRate<double>(0.05, kThirty360), 1e6, kClaimStart, kClaimEnd, kClaimPay),
      FloatingRateCoupon<double>(kCouponEuribor, kClaimStart, kClaimEnd, kClaimPay, 2e6, 0.002),
      OptionEmbeddedCoupon<double>(cap_payoff(), kCouponEuribor, 3e6, 0.001, kClaimStart, kClaimEnd, kClaimPay),
      Redemption(4e6, kLegLast),
      Disbursement(5e6, kClaimStart),
      ConstantAmount(6e6, kClaimPay),
      OptionEmbeddedCashflow<double>(PayoffOps::underlying(), kCouponEuribor, 7e6),
  };
  // Rows stand in the same order as flows, since both are read with one index. The floating and
  // option rows name the leg's index although the coupons carry another, and their fixing date
  // equals the accrual start. The last flow is built without any date, so its claim is paid on the
  // leg's last date.
  const ExpectedClaim expected[] = {
      {1e6, kClaimPay, std::nullopt, std::nullopt, kClaimStart, kClaimEnd, ClaimStrategyKind::KnownAmount},
      {2e6, kClaimPay, kLegEuribor, kClaimStart, kClaimStart, kClaimEnd, ClaimStrategyKind::FloatingRate},
      {3e6, kClaimPay, kLegEuribor, kClaimStart, kClaimStart, kClaimEnd, ClaimStrategyKind::OptionEmbeddedRate},
      {4e6, kLegLast, std::nullopt, std::nullopt, std::nullopt, std::nullopt, ClaimStrategyKind::KnownAmount},
      {5e6, kClaimStart, std::nullopt, std::nullopt, std::nullopt, std::nullopt, ClaimStrategyKind::KnownAmount},
      {6e6, kClaimPay, std::nullopt, std::nullopt, std::nullopt, std::nullopt, ClaimStrategyKind::KnownAmount},
      {7e6, kLegLast, kLegEuribor, std::nullopt, std::nullopt, std::nullopt, ClaimStrategyKind::IndexPayoff},
  };
  const std::vector<ContingentClaim> claims = into_contingent_claims(leg_of(flows, kLegEuribor), "TRADE-7");
  // Must stop the test on a mismatch, because the loop indexes flows and expected by claim
  // position.
  ASSERT_EQ(claims.size(), std::size(expected));
  for (std::size_t i = 0; i < claims.size(); ++i) {
    SCOPED_TRACE(kind_name(flows[i].kind()));
    const ContingentClaim& c = claims[i];
    const ExpectedClaim& e = expected[i];
    EXPECT_EQ(c.trade_id(), "TRADE-7");
    EXPECT_EQ(c.leg_id(), 3u);
    EXPECT_EQ(c.side(), Side::PayShort);
    EXPECT_EQ(c.currency(), Currency::EUR);
    EXPECT_FALSE(c.fx_currency());
    EXPECT_EQ(c.notional(), e.notional);
    EXPECT_EQ(c.payment_date(), e.payment_date);
    EXPECT_EQ(c.market_index(), e.market_index);
    EXPECT_EQ(c.fixing_date(), e.fixing_date);
    EXPECT_EQ(c.accrual_start(), e.accrual_start);
    EXPECT_EQ(c.accrual_end(), e.accrual_end);
    EXPECT_EQ(c.evaluation_strategy().kind(), e.kind);
  }
  // Fixed coupon: 30/360 half year at 5 %.
  EXPECT_NEAR(claims[0].evaluation_strategy().get_if<Strategy::KnownAmount>()->amount_per_notional, 0.025, 1e-15);
  const auto& floating = *claims[1].evaluation_strategy().get_if<Strategy::FloatingRate>();
  EXPECT_EQ(floating.spread, 0.002);
  // The floating coupon's claim keeps the day counter held by the coupon itself, whereas the
  // capped one below is compared with the index's conventions.
  EXPECT_EQ(floating.day_counter, std::get<FloatingRateCoupon<double>>(flows[1].variant()).day_counter());
  const auto& capped = *claims[2].evaluation_strategy().get_if<Strategy::OptionEmbeddedRate>();
  EXPECT_EQ(capped.payoff, cap_payoff());
  EXPECT_EQ(capped.spread, 0.001);
  // The day counter of the coupon's own index conventions.
  EXPECT_EQ(capped.day_counter, kCouponEuribor.rate_index_details()->rate_definition().day_counter());
  // Principal flows: redemptions and constant amounts are received, a disbursement paid
  // out, as the cash-flow pricer signs them.
  EXPECT_EQ(claims[3].evaluation_strategy().get_if<Strategy::KnownAmount>()->amount_per_notional, 1.0);
  // The direction sits in the amount per notional; the claim's notional stays positive at 5e6, as
  // the table above requires.
  EXPECT_EQ(claims[4].evaluation_strategy().get_if<Strategy::KnownAmount>()->amount_per_notional, -1.0);
  EXPECT_EQ(claims[5].evaluation_strategy().get_if<Strategy::KnownAmount>()->amount_per_notional, 1.0);
  // The flow has no observation date of its own, so the leg's last date serves for observation as
  // well as payment.
  EXPECT_EQ(claims[6].evaluation_strategy().get_if<Strategy::IndexPayoff>()->observation_date, kLegLast);
}

// On a path that simulates the coupon's own fixing, undiscounted, a coupon's claim is worth
// exactly what the coupon pays.
TEST(IntoContingentClaims, ClaimPaysWhatItsCouponPays) {
  // With the 0.005 spread added or not, every fixing stays on the same side of its bounds: 0.06 or
  // 0.065 is above 0.04, -0.02 or -0.015 is below 0.01, and 0.02 or 0.025 lies between them.
  const struct {
    const char* name;
    std::optional<double> floor, cap;
    double fixing;
  } cases[] = {
      {"plain floating", std::nullopt, std::nullopt, 0.031},
      {"above the cap", 0.01, 0.04, 0.06},
      {"below the floor", 0.01, 0.04, -0.02},
      {"inside the collar", 0.01, 0.04, 0.02},
      {"cap only", std::nullopt, 0.03, 0.05},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CashflowType<double> coupon = CashflowType<double>::floating(kCouponEuribor, 0.005, c.floor, c.cap)
                                            .for_period(kClaimStart, kClaimEnd, kClaimPay, std::nullopt, 2e6);
    double paid = 0.0;
    // The builder may yield either coupon type, so the test asks which one it got before setting
    // the fixing and reading the amount.
    if (const auto* floating = coupon.get_if<FloatingRateCoupon<double>>()) {
      floating->set_fixing(c.fixing);
      paid = floating->amount();
    } else {
      // The coupon is const, so the fixing is set on a mutable copy.
      OptionEmbeddedCoupon<double> capped = *coupon.get_if<OptionEmbeddedCoupon<double>>();
      capped.set_fixing(c.fixing);
      paid = capped.amount();
    }
    // The leg carries the coupon's own index, so the path's forward rate plays the part of the
    // very fixing set above. The receiving side lets value and amount be compared without a change
    // of sign.
    const auto claims = into_contingent_claims(leg_of({coupon}, kCouponEuribor, Side::LongReceive), "T");
    SimulationResponse<Dual> path;
    path.forward_rate = Dual(c.fixing);
    EXPECT_NEAR(claims.at(0).evaluate(path).value(), paid, 1e-9);
  }
  // Half a year at 4.25 % on 2e6 pays 2e6 * 0.0425 * 0.5 = 42500.
  const CashflowType<double> fixed =
      fixed_cashflow(InterestRate<double>(0.0425, kThirty360), kClaimStart, kClaimEnd, kClaimPay, 2e6);
  const auto fixed_claims = into_contingent_claims(leg_of({fixed}, std::nullopt, Side::LongReceive), "T");
  // A default response is enough here, as a known amount needs no simulated rate.
  EXPECT_NEAR(fixed_claims.at(0).evaluate(SimulationResponse<Dual>{}).value(),
              fixed.get_if<FixedRateCoupon<double>>()->amount(), 1e-9);
}

// Counterpart of the first test, where the leg's index took precedence: without one, the claim
// falls back on the index of the flow.
TEST(IntoContingentClaims, CouponsTakeTheirOwnIndexWhenTheLegHasNone) {
  const std::vector<CashflowType<double>> flows = {
      FloatingRateCoupon<double>(kCouponEuribor, kClaimStart, kClaimEnd, kClaimPay, 1e6, 0.0),
      OptionEmbeddedCashflow<double>(PayoffOps::underlying(), kCouponEuribor, 1e6),
  };
  for (const ContingentClaim& c : into_contingent_claims(leg_of(flows, std::nullopt), "T")) {
    EXPECT_EQ(c.market_index(), kCouponEuribor);
  }
}

// The rate per notional has to come from the coupon's rate and accrual, 0.05 * 0.5 = 0.025.
// Dividing the amount by the notional would be 0 / 0 and give NaN.
TEST(IntoContingentClaims, FixedCouponOnZeroNotionalKeepsItsRate) {
  const std::vector<CashflowType<double>> flows = {
      FixedRateCoupon<double>(InterestRate<double>(0.05, kThirty360), 0.0, kClaimStart, kClaimEnd, kClaimPay)};
  const auto claims = into_contingent_claims(leg_of(flows, std::nullopt), "T");
  EXPECT_NEAR(claims[0].evaluation_strategy().get_if<Strategy::KnownAmount>()->amount_per_notional, 0.025, 1e-15);
}

TEST(IntoContingentClaims, BulletFixedLegGivesPrincipalFlowsThenCoupons) {
  const Leg<double> leg = MakeLeg<double>(AssetClass::InterestRate)
                              .with_payment_structure(PaymentStructure::Bullet)
                              .with_rate_type(RateType::Fixed)
                              .with_payment_frequency(Frequency::Quarterly)
                              .with_side(Side::LongReceive)
                              .with_currency(Currency::EUR)
                              .with_start_date(Date(2024, 1, 15))
                              .with_end_date(Date(2025, 1, 15))
                              .with_notional(1e6)
                              .with_rate(InterestRate<double>(0.04, kThirty360))
                              .build();
  const auto claims = into_contingent_claims(leg, "BULLET");
  // Four quarterly coupons plus the two principal flows, which come first: 1e6 paid out at the
  // start, then received back at the end.
  ASSERT_EQ(claims.size(), 4u + 2u);
  EXPECT_EQ(claims[0].payment_date(), Date(2024, 1, 15));
  EXPECT_EQ(claims[0].evaluation_strategy().get_if<Strategy::KnownAmount>()->amount_per_notional, -1.0);
  EXPECT_EQ(claims[1].payment_date(), Date(2025, 1, 15));
  EXPECT_EQ(claims[1].evaluation_strategy().get_if<Strategy::KnownAmount>()->amount_per_notional, 1.0);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(claims[i].notional(), 1e6);
  // Each quarter counts 90 of 360 days, so 0.04 * 90 / 360 = 0.01 per unit of notional.
  for (int i = 2; i < 6; ++i) {
    EXPECT_EQ(claims[i].notional(), 1e6);
    EXPECT_NEAR(claims[i].evaluation_strategy().get_if<Strategy::KnownAmount>()->amount_per_notional, 0.01, 1e-15);
  }
}

TEST(IntoContingentClaims, NonStandardOvernightCouponFailsTheWholeConversion) {
  FloatingRateCoupon<double> lookback(MarketIndexKind::SOFR, kClaimStart, kClaimEnd, kClaimPay, 1e6, 0.0);
  lookback.set_overnight_conventions(OvernightConventions{OvernightAveraging::Compound, 2, 0, false, false});
  FloatingRateCoupon<double> standard(MarketIndexKind::SOFR, kClaimStart, kClaimEnd, kClaimPay, 1e6, 0.0);
  standard.set_overnight_conventions(OvernightConventions{});
  const Leg<double> good = leg_of({standard}, MarketIndex(MarketIndexKind::SOFR));
  // The standard coupon comes first, so the conversion meets a flow it accepts before the one it
  // rejects.
  const Leg<double> bad = leg_of({standard, lookback}, MarketIndex(MarketIndexKind::SOFR));
  // Shows that the standard overnight coupon converts by itself, which pins the failures below on
  // the lookback coupon.
  EXPECT_EQ(into_contingent_claims(good, "T").size(), 1u);
  const std::string text =
      "Not implemented: Nonstandard overnight observation conventions are not supported by XVA claim conversion";
  expect_cv_error([&] { (void)into_contingent_claims(bad, "T"); }, CvErrorKind::NotImplemented, text);
  // A failing second leg returns no claim of the first.
  expect_cv_error([&] { (void)into_contingent_claims(std::vector<Leg<double>>{good, bad}, "T"); },
                  CvErrorKind::NotImplemented, text);
}

// Returns the builder rather than a swap, so a test can still set the side before calling build.
MakeSwap<double> five_year_swap() {
  return MakeSwap<double>()
      .with_identifier("USD-5Y")
      .with_notional(1e7)
      .with_start_date(Date(2024, 1, 17))
      .with_maturity_date(Date(2029, 1, 17))
      .with_fixed_rate(0.04)
      .with_rate_definition(kThirty360)
      .with_currency(Currency::USD)
      .with_market_index(MarketIndexKind::SOFR);
}

TEST(IntoContingentClaims, OppositeSwapPositionsGiveOppositeSides) {
  // No trade id is passed with either trade; the claims are expected to carry the swap's own
  // identifier.
  const SwapTrade<double> receiver(five_year_swap().build(), 1e7, Date(2024, 1, 15), Side::LongReceive);
  const SwapTrade<double> payer(five_year_swap().with_side(Side::PayShort).build(), 1e7, Date(2024, 1, 15),
                                Side::PayShort);
  const auto received = into_contingent_claims(receiver);
  const auto paid = into_contingent_claims(payer);
  ASSERT_EQ(received.size(), paid.size());
  // Without claims the loop would check nothing and front() below would be undefined behaviour.
  ASSERT_FALSE(received.empty());
  for (std::size_t i = 0; i < received.size(); ++i) {
    EXPECT_EQ(received[i].trade_id(), "USD-5Y");
    // Equal payment dates confirm that position i holds the same flow in both lists before their
    // sides are compared.
    EXPECT_EQ(received[i].payment_date(), paid[i].payment_date());
    EXPECT_NE(received[i].side(), paid[i].side());
  }
  // The fixed leg (id 0) receives in the receiver swap.
  EXPECT_EQ(received.front().leg_id(), 0u);
  EXPECT_EQ(received.front().side(), Side::LongReceive);
}

// One bond is held long and then short: the claims' side must follow the position, and their trade
// id is the one passed in, not the bond's identifier.
TEST(IntoContingentClaims, ShortBondPositionPaysTheBondsFlows) {
  const FixedRateBond<double> bond = MakeFixedRateBond<double>()
                                         .with_identifier("UST-5Y")
                                         .with_notional(100.0)
                                         .with_rate(0.0425)
                                         .with_rate_definition(kThirty360)
                                         .with_start_date(Date(2024, 1, 15))
                                         .with_maturity_date(Date(2026, 1, 15))
                                         .with_currency(Currency::USD)
                                         .build();
  for (const Side side : {Side::LongReceive, Side::PayShort}) {
    const FixedRateBondTrade<double> position(bond, BondPricingAnchor::clean_price(99.0), 100.0, Date(2024, 1, 15),
                                              std::nullopt, side, std::nullopt);
    const auto claims = into_contingent_claims(position, "BOOK-1");
    // One claim for each cash flow of the bond: the 99.0 clean price of the position adds no claim
    // for the purchase.
    ASSERT_EQ(claims.size(), bond.leg().cashflows().size());
    for (const ContingentClaim& c : claims) {
      EXPECT_EQ(c.trade_id(), "BOOK-1");
      EXPECT_EQ(c.side(), side);
    }
  }
}

}  // namespace
}  // namespace corvane
