/*
 * Tests evaluate_bond on a hand-built SOFR zero curve, mostly with one ten-year bond. Small
 * builders supply the market, the discount policy, the bond and the trade, and evaluate() joins
 * them into one call whose defaults a test can override singly. Expected values come from separate
 * arithmetic: discounted_sum() rebuilds the price from the leg and the curve, and central
 * differences check durations and sensitivities. The later tests cover agreement between the plain
 * and the AD valuation, the state of the tape, and the exact errors for input that cannot be
 * priced.
 */
#include "pricers/fixedincome/bond_analytics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "discounting/fixed_income_discount_policy.hpp"
#include "instruments/fixedincome/make_fixed_rate_bond.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"
#include "support/hand_built_market.hpp"
#include "support/rate_definitions.hpp"
#include "support/sofr_indices.hpp"

namespace corvane {
namespace {

using testing::HandBuiltMarket;
using testing::kToday;
using testing::sloped;

// Used for both the bond and the trade, so the position is the whole issue and a price of 97 means
// 970,000 before accrued interest.
constexpr double kNotional = 1e6;
// The base point for the sensitivity test, which moves one entry at a time and finds it by its
// position in kPillarMonths.
const std::vector<double> kSofrZeros = sloped(0.043, 0.006);

HandBuiltMarket sofr_market(const std::vector<double>& zeros = kSofrZeros) {
  HandBuiltMarket market;
  market.curves.push_back({kSofr, "SOFR", zeros});
  return market;
}

// The index is a parameter so that a test can ask for a curve the market does not hold.
std::unique_ptr<DiscountPolicy> usd_policy(const MarketIndex& index = kSofr) {
  return std::make_unique<FixedIncomeDiscountPolicy>(FixedIncomeDiscountPolicy(true).with_risk_free_index(Currency::USD, index));
}

// A 10-year 4.25 % semiannual bond issued in July 2023: two coupons are paid before
// kToday and the current period runs from 2024-07-15 to 2025-01-15.
MakeFixedRateBond<Dual> ten_year_bond() {
  // Returns the builder, not the bond, so that a test can replace single terms, such as the
  // notional or the payment structure, before build().
  return MakeFixedRateBond<Dual>()
      .with_identifier("UST-10Y")
      .with_notional(kNotional)
      .with_rate(0.0425)
      .with_rate_definition(kAct360Semiannual)
      .with_start_date(Date(2023, 7, 15))
      .with_maturity_date(Date(2033, 7, 15))
      .with_currency(Currency::USD);
}

FixedRateBondTrade<Dual> held(const FixedRateBond<Dual>& bond, BondPricingAnchor anchor,
                              std::optional<Date> settlement = std::nullopt, Side side = Side::LongReceive) {
  return {bond, anchor, kNotional, kToday, settlement, side, std::nullopt};
}

// The pricer takes ownership of the policy. Default arguments are evaluated on each call, so every
// evaluation that relies on them gets a new market and a new policy.
EvaluationResults evaluate(const FixedRateBondTrade<Dual>& trade, std::vector<Request> requests,
                           const HandBuiltMarket& market = sofr_market(), std::unique_ptr<DiscountPolicy> policy = usd_policy()) {
  return evaluate_bond(BondPricer(std::move(policy)), trade, requests, market.context());
}

// Σ amount · P(pay)/P(from) · exp(−s τ(from, pay)) over the coupons and redemptions paid after
// `from`, read off the leg and the hand-built curve (Actual365, the spread day counter).
double discounted_sum(const FixedRateBond<Dual>& bond, double spread, Date from, const HandBuiltMarket& market = sofr_market()) {
  // The context stays in a named local because the curve below is a reference into it.
  const PricingContext context = market.context();
  const auto& curve = context.constructed_elements().discount_curves.at(kSofr).curve();
  // Dividing by this factor moves the value date from the curve's own start to `from`, so the same
  // sum serves for today and for a later settlement.
  const double start = curve.discount_factor(from).value();
  double total = 0.0;
  for (const CashflowType<Dual>& cashflow : bond.leg().cashflows()) {
    double amount = 0.0;
    if (const auto* coupon = cashflow.get_if<FixedRateCoupon<Dual>>()) {
      // Worked out from the accrual dates instead of the coupon's own amount(), to keep the
      // reference separate. The period from 2024-07-15 to 2025-01-15 has 184 days, giving 1e6 *
      // 0.0425 * 184 / 360 = 21,722.22.
      amount = coupon->notional() * 0.0425 *
               DayCounter(DayCounter::Actual360).year_fraction(coupon->accrual_start_date(), coupon->accrual_end_date());
    } else if (const auto* redemption = cashflow.get_if<Redemption>()) {
      amount = redemption->amount();
    } else {
      // Other kinds of cashflow, such as the initial disbursement, are not part of what a holder
      // still receives.
      continue;
    }
    const Date paid = *cashflow.payment_date();
    // A flow paid on `from` itself is left out. The case that settles on a coupon date depends on
    // this: its accrued interest is zero and the coupon of that day belongs to the previous
    // holder.
    if (paid <= from) continue;
    total += amount * curve.discount_factor(paid).value() / start * std::exp(-spread * DayCounter(DayCounter::Actual365).year_fraction(from, paid));
  }
  return total;
}

TEST(EvaluateBond, ValuesAZSpreadAnchorAsTheDiscountedSumOfItsRemainingFlows) {
  const FixedRateBond<Dual> bond = ten_year_bond().build();
  const EvaluationResults r = evaluate(held(bond, BondPricingAnchor::z_spread(0.0085)), {Request::Value, Request::ZSpread});
  EXPECT_NEAR(*r.price, discounted_sum(bond, 0.0085, kToday), 1e-8);
  // Exact equality, because a spread given as the anchor is to be reported back unchanged, not
  // solved again.
  EXPECT_EQ(*r.z_spread, 0.0085);
  EXPECT_EQ(r.identifier, "UST-10Y");
  EXPECT_EQ(r.evaluation_date, kToday);
  // A result that was not requested stays empty.
  EXPECT_FALSE(r.yield_to_maturity.has_value());
}

TEST(EvaluateBond, SolvesTheSpreadThatPricesACleanPriceToItsDirtyValueAtSettlement) {
  const FixedRateBond<Dual> bond = ten_year_bond().build();
  const double accrual = DayCounter(DayCounter::Actual360).year_fraction(Date(2024, 7, 15), Date(2025, 1, 15));
  // For settlement on 2025-01-06 the accrued interest covers 175 days: 1e6 * 0.0425 * 175 / 360 =
  // 20,659.72. On the coupon date a new period starts and nothing has accrued.
  const struct {
    const char* name;
    Date settlement;
    double accrued;
  } cases[] = {
      {"mid-period", Date(2025, 1, 6), kNotional * 0.0425 * DayCounter(DayCounter::Actual360).year_fraction(Date(2024, 7, 15), Date(2025, 1, 6))},
      {"on a coupon date", Date(2025, 1, 15), 0.0},
  };
  ASSERT_GT(accrual, 0.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EvaluationResults priced =
        evaluate(held(bond, BondPricingAnchor::clean_price(97.0), c.settlement), {Request::Value, Request::ZSpread});
    // The clean price applies at settlement, so the flows are discounted to that date and not to
    // kToday. In the mid-period case the target is 970,000 + 20,659.72 = 990,659.72.
    EXPECT_NEAR(discounted_sum(bond, *priced.z_spread, c.settlement), kNotional * 0.97 + c.accrued, 1e-6);
    // The solved spread as the anchor gives the same position back.
    const EvaluationResults again =
        evaluate(held(bond, BondPricingAnchor::z_spread(*priced.z_spread), c.settlement), {Request::Value});
    EXPECT_NEAR(*again.price, *priced.price, 1e-9 * kNotional);
  }
}

TEST(EvaluateBond, PricesAnAmortisingBondOnItsOutstandingPrincipal) {
  const FixedRateBond<Dual> bond = ten_year_bond().with_payment_structure(PaymentStructure::EqualRedemptions).build();
  const Date settlement(2025, 1, 6);
  double outstanding = 0.0;
  for (const CashflowType<Dual>& cashflow : bond.leg().cashflows()) {
    // Principal repaid up to and including settlement no longer counts, the same cut-off that
    // discounted_sum() uses.
    if (const auto* redemption = cashflow.get_if<Redemption>(); redemption && redemption->payment_date() > settlement) {
      outstanding += redemption->amount();
    }
  }
  ASSERT_LT(outstanding, kNotional);  // two redemptions are paid already
  const EvaluationResults r = evaluate(held(bond, BondPricingAnchor::dirty_price(101.0), settlement), {Request::ZSpread});
  // The quote is a percentage of the outstanding principal, not of the original notional. With two
  // of twenty equal redemptions of 50,000 paid, 900,000 remains and a price of 101 means 909,000.
  // The quote is already dirty, so no accrued interest is added.
  EXPECT_NEAR(discounted_sum(bond, *r.z_spread, settlement), outstanding * 1.01, 1e-6);
}

TEST(EvaluateBond, PayShortNegatesThePriceAndSensitivitiesOnly) {
  const FixedRateBond<Dual> bond = ten_year_bond().build();
  const std::vector<Request> all = {Request::Value, Request::YieldToMaturity, Request::ModifiedDuration,
                                    Request::ZSpread, Request::Sensitivities};
  const EvaluationResults longs = evaluate(held(bond, BondPricingAnchor::clean_price(98.0)), all);
  const EvaluationResults shorts =
      evaluate(held(bond, BondPricingAnchor::clean_price(98.0), std::nullopt, Side::PayShort), all);
  // Changing the sign of a double is exact, so the two sides can be compared without a tolerance.
  // Yield, duration and spread describe the bond and not the position, and so keep their sign.
  EXPECT_EQ(*shorts.price, -*longs.price);
  EXPECT_EQ(*shorts.yield_to_maturity, *longs.yield_to_maturity);
  EXPECT_EQ(*shorts.modified_duration, *longs.modified_duration);
  EXPECT_EQ(*shorts.z_spread, *longs.z_spread);
  // The values below are compared by index, which means something only if both maps list the same
  // keys in the same order.
  ASSERT_EQ(shorts.sensitivities->instrument_keys(), longs.sensitivities->instrument_keys());
  for (std::size_t i = 0; i < longs.sensitivities->values().size(); ++i) {
    EXPECT_EQ(shorts.sensitivities->values()[i], -longs.sensitivities->values()[i]);
  }
}

TEST(EvaluateBond, ReportsTheYieldThatPricesTheRemainingFlowsToTheDirtyValue) {
  const FixedRateBond<Dual> bond = ten_year_bond().build();
  const Date settlement(2025, 1, 6);
  const EvaluationResults r = evaluate(held(bond, BondPricingAnchor::clean_price(97.0), settlement),
                                       {Request::YieldToMaturity, Request::ModifiedDuration});
  const double dirty_value = kNotional * 0.97 +
                             kNotional * 0.0425 * DayCounter(DayCounter::Actual360).year_fraction(Date(2024, 7, 15), settlement);
  // The flows discounted at the yield under the coupon convention (simple, Actual360).
  const auto at_yield = [&](double y) {
    double total = 0.0;
    for (const CashflowType<Dual>& cashflow : bond.leg().cashflows()) {
      const Date paid = *cashflow.payment_date();
      // After this line only redemptions and fixed coupons may remain, since the next statement
      // dereferences get_if without a null check.
      if (paid <= settlement || cashflow.kind() == CashflowKind::Disbursement) continue;
      const double amount = cashflow.kind() == CashflowKind::Redemption ? cashflow.get_if<Redemption>()->amount()
                                                                        : cashflow.get_if<FixedRateCoupon<Dual>>()->amount().value();
      // Each flow is discounted in one step over its whole time from settlement, without
      // compounding per period. At a yield of 5 % a flow 360 days away is divided by 1.05.
      total += amount / (1.0 + y * DayCounter(DayCounter::Actual360).year_fraction(settlement, paid));
    }
    return total;
  };
  EXPECT_NEAR(at_yield(*r.yield_to_maturity), dirty_value, 1e-6);
  const double y = *r.yield_to_maturity;
  // Modified duration is -P'(y) / P(y), here with the slope taken numerically from the same
  // at_yield that confirmed the yield.
  EXPECT_NEAR(*r.modified_duration, -central_difference(at_yield, y) / at_yield(y), 1e-7);
}

TEST(EvaluateBond, ListsEveryFlowOfTheLegInTheCashflowTablePaidOnesIncluded) {
  const FixedRateBond<Dual> bond = ten_year_bond().build();
  const EvaluationResults r = evaluate(held(bond, BondPricingAnchor::clean_price(98.0)), {Request::Cashflows});
  const CashflowsTable& table = *r.cashflows;
  ASSERT_EQ(table.payment_date.size(), bond.leg().cashflows().size());
  EXPECT_EQ(table.payment_date.front(), Date(2023, 7, 15));  // the disbursement
  // This coupon was paid before kToday, so the table must not apply the valuation's cut-off for
  // past flows. The bond repays its principal at maturity, hence a single row on this date.
  EXPECT_EQ(std::count(table.payment_date.begin(), table.payment_date.end(), Date(2024, 1, 15)), 1);
}

TEST(EvaluateBond, SensitivitiesMatchCentralDifferencesOfTheCurveAndTheSpread) {
  const FixedRateBond<Dual> bond = ten_year_bond().build();
  // Sensitivities is requested twice. The differences below match only if the repeated request
  // does not add the exposures a second time.
  const EvaluationResults r = evaluate(held(bond, BondPricingAnchor::clean_price(98.0)),
                                       {Request::Sensitivities, Request::ZSpread, Request::Sensitivities});
  const double spread = *r.z_spread;
  // Takes the spread as anchor, so that curve and spread can be moved independently. A clean price
  // anchor would solve the spread again for every moved curve.
  const auto price_at = [&](const std::vector<double>& zeros, double s) {
    return *evaluate(held(bond, BondPricingAnchor::z_spread(s)), {Request::Value}, sofr_market(zeros)).price;
  };
  const SensitivityMap& map = *r.sensitivities;
  // One key for each curve pillar and one for the bond's own spread.
  ASSERT_EQ(map.instrument_keys().size(), testing::kPillarMonths.size() + 1);
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    double reference = 0.0;
    if (label == "UST-10Y.ZSpread") {
      reference = central_difference([&](double s) { return price_at(kSofrZeros, s); }, spread);
    } else {
      // Turns a label back into a pillar position: "SOFR 12M" matches the entry 12 in
      // kPillarMonths. The "SOFR" part is the label given to the curve in sofr_market().
      const std::size_t pillar = static_cast<std::size_t>(
          std::find_if(testing::kPillarMonths.begin(), testing::kPillarMonths.end(),
                       [&](int months) { return label == "SOFR " + std::to_string(months) + "M"; }) -
          testing::kPillarMonths.begin());
      // A label that matches no pillar gives the position past the end, and this stops the test
      // before that position is used as an index.
      ASSERT_LT(pillar, kSofrZeros.size());
      reference = central_difference(
          [&](double z) {
            std::vector<double> zeros = kSofrZeros;
            zeros[pillar] = z;
            return price_at(zeros, spread);
          },
          kSofrZeros[pillar]);
    }
    // The relative part covers large sensitivities, while the small absolute part keeps the bound
    // usable where the reference is close to zero.
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-6);
  }
}

// Value alone is the AD valuation's value in plain numbers, to the bit, also when the bond
// settles after the evaluation date (valued from the evaluation date, its spread solved at
// settlement); it leaves the tape as the last AD valuation left it.
TEST(EvaluateBond, AValueAloneIsTheAdValuationsValueToTheBitAndLeavesTheTapeAlone) {
  const FixedRateBond<Dual> bond = ten_year_bond().build();
  // The cases cover a given and a solved spread, settlement today and later, and both sides, since
  // each of these could take a different route in the plain and the AD valuation.
  const struct {
    std::string name;
    BondPricingAnchor anchor;
    std::optional<Date> settlement;
    Side side;
  } cases[] = {
      {"z-spread, settling today", BondPricingAnchor::z_spread(0.004), std::nullopt, Side::LongReceive},
      {"z-spread, settling later, short", BondPricingAnchor::z_spread(0.004), Date(2025, 1, 6), Side::PayShort},
      {"clean price, settling later", BondPricingAnchor::clean_price(97.0), Date(2025, 1, 6), Side::LongReceive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EvaluationResults recorded =
        evaluate(held(bond, c.anchor, c.settlement, c.side), {Request::Value, Request::Sensitivities});
    // Read after the AD valuation and before the plain one, so that any node added or cleared by
    // the plain run changes the size.
    const std::size_t tape = Tape::size();
    const EvaluationResults plain = evaluate(held(bond, c.anchor, c.settlement, c.side), {Request::Value});
    EXPECT_EQ(*plain.price, *recorded.price);
    EXPECT_EQ(Tape::size(), tape);
  }
}

TEST(EvaluateBond, StopsRecordingWhenTheValuationFailsAfterRecording) {
  // Finite terms whose value overflows: the plain phase needs no solve, the AD value is
  // recorded and then refused.
  const FixedRateBond<Dual> bond = ten_year_bond().with_notional(1e308).with_rate(1.0).build();
  // Built directly because held() would set the trade's notional to kNotional. Each half-year
  // coupon is about 0.51e308 and still finite, but the remaining coupons together exceed the
  // largest double, about 1.8e308, so the sum becomes infinite.
  const FixedRateBondTrade<Dual> trade(bond, BondPricingAnchor::z_spread(0.0), 1e308, kToday, std::nullopt,
                                       Side::LongReceive, std::nullopt);
  expect_cv_error([&] { (void)evaluate(trade, {Request::Value}); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Value of trade UST-10Y is not finite: inf");
  EXPECT_FALSE(Tape::is_recording());
}

TEST(EvaluateBond, RefusesAnchorsRequestsAndDatesItCannotPrice) {
  const FixedRateBond<Dual> bond = ten_year_bond().build();
  const FixedRateBond<Dual> continuous =
      ten_year_bond().with_rate_definition(RateDefinition(DayCounter::Actual365, Compounding::Continuous, Frequency::Annual)).build();
  // The expected texts are compared in full, so rewording an error message means changing it here
  // too. Settlement on 2033-07-15 is the maturity date itself: the last flows are paid that day,
  // not after it, so nothing is left to price. The duration case starts from a tiny positive
  // price, yet it must be refused as a zero price.
  const struct {
    const char* name;
    FixedRateBondTrade<Dual> trade;
    std::vector<Request> requests;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"OAS anchor", held(bond, BondPricingAnchor::oas(0.01)), {Request::Value}, CvErrorKind::InvalidValue,
       "Invalid value error: OAS requires a bond with an issuer call schedule"},
      {"OAS request", held(bond, BondPricingAnchor::clean_price(98.0)), {Request::OAS}, CvErrorKind::InvalidValue,
       "Invalid value error: OAS is not defined for a bond without an issuer call schedule"},
      {"settlement before evaluation", held(bond, BondPricingAnchor::clean_price(98.0), Date(2025, 1, 1)),
       {Request::Value}, CvErrorKind::InvalidValue,
       "Invalid value error: Bond settlement date cannot precede the evaluation date"},
      {"nothing left after settlement", held(bond, BondPricingAnchor::clean_price(98.0), Date(2033, 7, 15)),
       {Request::Value}, CvErrorKind::InvalidValue, "Invalid value error: Bond has no cashflows after settlement"},
      {"duration at a zero price", held(continuous, BondPricingAnchor::dirty_price(1e-30)),
       {Request::ModifiedDuration}, CvErrorKind::InvalidValue,
       "Invalid value error: Cannot compute duration for a zero bond price"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)evaluate(c.trade, c.requests); }, c.kind, c.text);
  }
  // Calls evaluate_bond directly, because evaluate() hands the pricer a policy and this case needs
  // a pricer without one.
  expect_cv_error([&] { (void)evaluate_bond(BondPricer(), held(bond, BondPricingAnchor::clean_price(98.0)),
                                            std::vector<Request>{Request::Value}, sofr_market().context()); },
                  CvErrorKind::ValueNotSet, "Value not set error: Bond discount policy");
  // The market holds only the SOFR curve, so a policy that names another index must fail and not
  // fall back to the curve that is there.
  expect_cv_error([&] { (void)evaluate(held(bond, BondPricingAnchor::clean_price(98.0)), {Request::Value}, sofr_market(),
                                       usd_policy(MarketIndex(MarketIndexKind::TermSOFR3m))); },
                  CvErrorKind::NotFound, "Not found error: Discount curve not found for index TermSOFR3m");
}

TEST(EvaluateBond, ReportsAPriceNoSpreadAboveMinusTenReachesWithTheBracketInPlainDecimal) {
  const FixedRateBond<Dual> bond = ten_year_bond().build();
  try {
    (void)evaluate(held(bond, BondPricingAnchor::clean_price(1e300)), {Request::Value});
    // Without this the test would pass when nothing is thrown, as the checks are all in the
    // handler.
    ADD_FAILURE() << "no error";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::Solver);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The function values that follow in the text are not pinned.
    EXPECT_EQ(e.text().rfind("Solver error: Could not bracket bond root: f(-10)=", 0), 0u) << e.text();
    // Numbers of this size would normally print with an exponent. Finding neither "e+" nor "e-"
    // shows that they are written out in plain digits.
    EXPECT_EQ(e.text().find("e+"), std::string::npos) << e.text();
    EXPECT_EQ(e.text().find("e-"), std::string::npos) << e.text();
  }
}

}  // namespace
}  // namespace corvane
