/*
 * Takes bond legs through the steps that turn them into dated amounts, and checks each result
 * against figures worked out in the test. Small helpers build a leg and a market holding one
 * TermSOFR3m curve plus chosen past fixings. resolve_leg then fills in the floating rates, while
 * remaining flows, outstanding principal, accrued interest and the market data request are each
 * tested on legs of their own. Nothing carries over between tests; they share just the face
 * amount, the evaluation date and the helpers.
 */
#include "pricers/fixedincome/bond_cashflows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "indices/rate_index_details.hpp"
#include "pricers/fixedincome/bond_pricer.hpp"
#include "support/expect_cv_error.hpp"
#include "support/hand_built_market.hpp"
#include "support/rate_definitions.hpp"
#include "support/sofr_indices.hpp"

namespace corvane {
namespace {

using testing::kToday;
using testing::sloped;
using testing::ZeroCurveInputs;

constexpr double kFaceAmount = 1e6;

// The answer a context gives a floating bond: the TermSOFR3m curve and its stored fixings.
MarketData floating_market(std::map<Date, double> fixings) {
  MarketData data;
  const ZeroCurveInputs inputs{kTermSofr3m, "TSOFR3M", sloped(0.046, 0.004)};
  data.constructed_elements.discount_curves.insert_or_assign(
      kTermSofr3m, DiscountCurveElement(kTermSofr3m, testing::zero_curve(inputs)));
  // An empty map still creates the entry for the index, so a test without fixings meets a known
  // index lacking a date, not an unknown index.
  data.fixings[kTermSofr3m] = std::move(fixings);
  return data;
}

// Without a floor or cap the result holds a FloatingRateCoupon; with them it holds an
// OptionEmbeddedCoupon, which is why the tests ask get_if for different types. The 0.001 is a
// spread of 10 basis points over the index.
CashflowType<Dual> floating_coupon(Date start, Date end, std::optional<double> floor = std::nullopt,
                                   std::optional<double> cap = std::nullopt) {
  return CashflowType<Dual>::floating(kTermSofr3m, Dual::constant(0.001), floor, cap)
      .for_period(start, end, end, std::nullopt, kFaceAmount);
}

Leg<Dual> leg_of(std::vector<CashflowType<Dual>> cashflows) {
  // Read before std::move hands the vector on. The empty check is needed because front() on an
  // empty vector is undefined; otherwise the first cashflow must have a payment date, since the
  // optional is dereferenced.
  const Date first = cashflows.empty() ? kToday : *cashflows.front().payment_date();
  return Leg<Dual>(std::move(cashflows), Currency::USD, Side::LongReceive, AssetClass::FixedIncome, std::nullopt,
                   kTermSofr3m, std::nullopt, Dual::constant(0.001), 0, first, first, false);
}

FixedRateCoupon<Dual> fixed_coupon(Date start, Date end) {
  // The end date serves both as accrual end and as payment date, so a coupon leaves the remaining
  // flows on the day its accrual ends.
  return FixedRateCoupon<Dual>(InterestRate<Dual>(Dual::constant(0.05), kAct360Semiannual), kFaceAmount, start, end,
                               end);
}

// A floating coupon that started three months ago, one starting today and a capped one
// starting in three months, then the redemption.
Leg<Dual> floating_and_capped_leg() {
  const Date past = Date(2024, 10, 2);
  const Date next = Date(2025, 4, 2);
  return leg_of({floating_coupon(past, kToday), floating_coupon(kToday, next),
                 floating_coupon(next, Date(2025, 7, 2), 0.01, 0.045), Redemption(kFaceAmount, Date(2025, 7, 2))});
}

TEST(ResolveLeg, TakesPastFixingsOnTheAccrualStartAndProjectsCouponsStartingToday) {
  const MarketData market = floating_market({{Date(2024, 10, 2), 0.0471}});
  const Leg<Dual> original = floating_and_capped_leg();
  const Leg<Dual> resolved = resolve_leg(original, market, kToday);

  const auto& curve = market.constructed_elements.discount_curves.at(kTermSofr3m).curve();
  // The formula below, (P(start) / P(end) - 1) / years, gives a simple rate, so the test stops
  // here if the index compounds differently. Factors of 0.99 and 0.98 a quarter year apart give
  // about 0.0408.
  ASSERT_EQ(kTermSofr3m.rate_index_details()->rate_definition().compounding(), Compounding::Simple);
  const auto simple_forward = [&](Date start, Date end) {
    const double years = curve.day_counter().year_fraction(start, end);
    return (curve.discount_factor(start).value() / curve.discount_factor(end).value() - 1.0) / years;
  };
  const auto& cashflows = resolved.cashflows();
  // The stored number comes back unchanged, so exact equality holds; the 0.001 spread is not part
  // of the fixing.
  EXPECT_EQ(cashflows[0].get_if<FloatingRateCoupon<Dual>>()->fixing()->value(), 0.0471);
  // The store has no fixing dated kToday here, so this rate has to come from the curve.
  EXPECT_NEAR(cashflows[1].get_if<FloatingRateCoupon<Dual>>()->fixing()->value(),
              simple_forward(kToday, Date(2025, 4, 2)), 1e-13);
  const auto& capped = *cashflows[2].get_if<OptionEmbeddedCoupon<Dual>>();
  const double forward = simple_forward(Date(2025, 4, 2), Date(2025, 7, 2));
  // The fixing is the bare forward, before spread, floor and cap; those take effect in amount().
  EXPECT_NEAR(capped.fixing()->value(), forward, 1e-13);
  // The cap binds: the coupon pays 4.5 % on its accrual fraction.
  ASSERT_GT(forward + 0.001, 0.045);
  // 91 days over 360 at 4.5 % on 1e6 come to 11,375. The coupon accrues on Actual360, whatever day
  // counter the curve uses for the forward above.
  const double accrual = DayCounter(DayCounter::Actual360).year_fraction(Date(2025, 4, 2), Date(2025, 7, 2));
  EXPECT_NEAR(capped.amount().value(), kFaceAmount * 0.045 * accrual, 1e-6);
  // The position's own leg keeps no fixing.
  EXPECT_FALSE(original.cashflows()[0].get_if<FloatingRateCoupon<Dual>>()->fixing().has_value());
  EXPECT_FALSE(original.cashflows()[2].get_if<OptionEmbeddedCoupon<Dual>>()->fixing().has_value());
}

TEST(ResolveLeg, ReportsAMissingPastFixingAndAMissingForwardCurve) {
  expect_cv_error([] { (void)resolve_leg(floating_and_capped_leg(), floating_market({}), kToday); },
                  CvErrorKind::NotFound,
                  "Not found error: Floating coupon on TermSOFR3m from 2024-10-02 to " + kToday.to_string() +
                      " fixed on 2024-10-02, before the evaluation date " + kToday.to_string() +
                      ", and the fixing store holds no TermSOFR3m fixing for that date: add it to the fixing store");
  // Every past fixing is required, also of a coupon paid long before settlement.
  MarketData no_curve = floating_market({{Date(2024, 10, 2), 0.0471}});
  // The past fixing stays in the store, so the curve is the one thing missing and the error comes
  // from a coupon that needs projecting.
  no_curve.constructed_elements.discount_curves.clear();
  expect_cv_error([&] { (void)resolve_leg(floating_and_capped_leg(), no_curve, kToday); }, CvErrorKind::NotFound,
                  "Not found error: Forward curve not found for TermSOFR3m");
}

TEST(RemainingCashflows, KeepsFlowsPaidAfterSettlementInDateOrderWithTiesInLegOrder) {
  const Date end = Date(2026, 1, 2);
  // Leg order is not date order: the coupon paid first stands last, and the redemption stands
  // before the coupon of the same date. A sort that did not preserve ties could swap those two.
  const Leg<Dual> leg =
      leg_of({Disbursement(-kFaceAmount, kToday), Redemption(kFaceAmount, end), fixed_coupon(Date(2025, 7, 2), end),
              fixed_coupon(kToday, Date(2025, 7, 2))});
  // Settlement is one day before the earlier coupon is paid, so of the four cashflows just the
  // disbursement on kToday drops out.
  const auto flows = remaining_cashflows(leg, Date(2025, 7, 1));
  ASSERT_EQ(flows.size(), 3u);
  EXPECT_EQ(flows[0].payment_date, Date(2025, 7, 2));
  EXPECT_EQ(flows[1].payment_date, end);
  EXPECT_EQ(flows[1].amount.value(), kFaceAmount);  // the redemption, before the coupon of the same date
  EXPECT_EQ(flows[2].payment_date, end);
  // A coupon paid on the settlement date is gone; one paid the day after stays.
  EXPECT_EQ(remaining_cashflows(leg, Date(2025, 7, 2)).size(), 2u);
}

TEST(RemainingCashflows, RefusesLegsWithNothingLeftOrWithKindsNoBondEngineValues) {
  // The disbursement is dated after settlement and still does not count as a remaining flow, so
  // the leg is treated as having nothing left.
  expect_cv_error([] { (void)remaining_cashflows(leg_of({Disbursement(-kFaceAmount, Date(2025, 2, 1))}), kToday); },
                  CvErrorKind::InvalidValue, "Invalid value error: Bond has no cashflows after settlement");
  // This amount fell due in 2020, long before settlement, and is refused all the same: the kind of
  // a cashflow is checked even when its date would drop it.
  expect_cv_error(
      [] { (void)remaining_cashflows(leg_of({ConstantAmount(5.0, Date(2020, 1, 1))}), kToday); },
      CvErrorKind::InvalidValue,
      "Invalid value error: Bond pricing engines support fixed, floating, capped/floored coupons and redemptions only");
}

TEST(OutstandingPrincipal, SumsLaterRedemptionsAndRefusesAFullyAmortisedBond) {
  const Leg<Dual> leg = leg_of({Redemption(400.0, Date(2025, 6, 1)), Redemption(600.0, Date(2026, 6, 1))});
  EXPECT_EQ(outstanding_principal(leg, kToday), 1000.0);
  // A redemption paid on the settlement date no longer counts: the 400 drops out and 600 remains.
  EXPECT_EQ(outstanding_principal(leg, Date(2025, 6, 1)), 600.0);
  // On the final redemption date call_principal answers 0 where outstanding_principal throws, so
  // its callers see a zero instead of an error.
  EXPECT_EQ(call_principal(leg, Date(2026, 6, 1)), 0.0);
  expect_cv_error([&] { (void)outstanding_principal(leg, Date(2026, 6, 1)); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Bond has no outstanding principal after settlement");
}

TEST(QuotedDirtyPrice, AddsAccruedInterestStrictlyInsideACouponPeriod) {
  const Date start = Date(2025, 1, 2);
  const Date end = Date(2025, 7, 2);
  const Leg<Dual> leg = leg_of({fixed_coupon(start, end), Redemption(kFaceAmount, end)});
  // 72 days into the period: 72 / 360 is 0.2 of a year, so accrued interest is 1e6 * 0.05 * 0.2 =
  // 10,000, or 1 per 100 of face, and a clean 99.5 becomes a dirty 100.5.
  const Date mid = Date(2025, 3, 15);
  const double accrued = kFaceAmount * 0.05 * DayCounter(DayCounter::Actual360).year_fraction(start, mid);
  // Both ends of the period add nothing: on the start no day has accrued, and on the end the
  // interest is zero again although 181 days have run.
  const struct {
    const char* name;
    Date settlement;
    double expected;
  } cases[] = {
      {"mid-period", mid, 99.5 + 100.0 * accrued / kFaceAmount},
      {"on the accrual start", start, 99.5},
      {"on the accrual end", end, 99.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(*quoted_dirty_price(BondPricingAnchor::clean_price(99.5), leg, c.settlement, 100.0, kFaceAmount),
                c.expected, 1e-12);
  }
  // The quote is already dirty, so it passes through even at mid-period; adding the accrued 1
  // would give 102.
  EXPECT_EQ(*quoted_dirty_price(BondPricingAnchor::dirty_price(101.0), leg, mid, 100.0, kFaceAmount), 101.0);
  // A spread states no price, so the result is an empty optional.
  EXPECT_FALSE(quoted_dirty_price(BondPricingAnchor::z_spread(0.01), leg, mid, 100.0, kFaceAmount).has_value());
}

TEST(ContractualMarketRequest, AsksEachCurveOnceAndEveryPastCouponsFixing) {
  const Leg<Dual> leg = leg_of({floating_coupon(Date(2024, 7, 2), Date(2024, 10, 2)),
                                floating_coupon(Date(2024, 10, 2), kToday), floating_coupon(kToday, Date(2025, 4, 2))});
  const MarketDataRequest request = contractual_market_request(leg, kSofr, kToday);
  // The vectors are compared element by element, so order counts: the discount curve comes before
  // the forward curve, and three coupons on one index add a single entry.
  const std::vector<ConstructedElementRequest> elements = {{ConstructedElementKind::DiscountCurve, kSofr},
                                                           {ConstructedElementKind::DiscountCurve, kTermSofr3m}};
  EXPECT_EQ(*request.constructed_elements_request(), elements);
  // Fixing dates are accrual starts, matching the lookup in resolve_leg. The coupon starting on
  // kToday is absent because it gets projected, while the one that ended in October 2024 is still
  // asked for.
  const std::vector<FixingRequest> fixings = {{kTermSofr3m, Date(2024, 7, 2), false},
                                              {kTermSofr3m, Date(2024, 10, 2), false}};
  EXPECT_EQ(*request.fixings_request(), fixings);
  // A fixed bond needs its discount curve only.
  const MarketDataRequest fixed = contractual_market_request(leg_of({fixed_coupon(kToday, Date(2025, 7, 2))}), kSofr, kToday);
  EXPECT_EQ(fixed.constructed_elements_request()->size(), 1u);
  // The list is present but empty, not a missing optional.
  EXPECT_TRUE(fixed.fixings_request()->empty());
}

}  // namespace
}  // namespace corvane
