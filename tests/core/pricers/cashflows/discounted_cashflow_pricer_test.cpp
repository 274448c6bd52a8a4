/*
 * Checks the discounted cash-flow pricer by running small hand-built markets and trades through
 * evaluate and comparing the answers with figures worked out another way: curve arithmetic done in
 * the test, repricing on moved markets, or the error kind and text. Value, sensitivities, fair
 * rate and the cash-flow table are requested alone and together, with and without a discount
 * policy. The automatic-differentiation tape is static state shared by the evaluations, so several
 * tests also check its size and that recording is off afterwards, including after a refusal.
 * Helpers build the trades, and some hand back an unbuilt builder so that a test can change one
 * term first.
 */
#include "pricers/cashflows/discounted_cashflow_pricer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "discounted_cashflow_test_market.hpp"
#include "discounting/fixed_income_discount_policy.hpp"
#include "instruments/fixedincome/make_fixed_rate_deposit.hpp"
#include "instruments/fixedincome/make_floating_rate_note.hpp"
#include "instruments/rates/make_basis_swap.hpp"
#include "instruments/rates/make_swap.hpp"
#include "support/expect_cv_error.hpp"
#include "support/hand_built_market.hpp"

namespace corvane {
namespace {

using namespace discounted_cashflow_testing;

// Holds what a USD-collateralised EUR/USD swap needs: SOFR projects and discounts the USD leg, the
// collateral curve discounts the EUR leg, and the spot rate turns EUR values into USD, so 100 EUR
// count as 108.5 USD. There is no TermSOFR3m curve here, so a trade projecting on that index
// cannot be priced in this market.
HandBuiltMarket eur_usd_market() {
  HandBuiltMarket market;
  market.curves.push_back({kSofr, "SOFR", sloped(0.043, 0.006)});
  market.curves.push_back({kEurUsdCollateral, "EURUSD", sloped(0.028, 0.009)});
  market.fx_rates.add_fx_rate(Currency::EUR, Currency::USD, 1.085);
  return market;
}

// Both legs float, in one currency but on different indices. That makes the trade fit for two
// refusals: it has no fixed coupons for a fair rate, and without a policy its currency has two
// candidate discount curves. The years move the maturity and the identifier together.
BasisSwapTrade<Dual> sofr_basis_swap(int years) {
  return {MakeBasisSwap<Dual>()
              .with_identifier("SOFR-TSOFR3M-" + std::to_string(years) + "Y")
              .with_notional(kNotional)
              .with_start_date(Date(2025, 1, 6))
              .with_maturity_date(Date(2025 + years, 1, 6))
              .with_currency(Currency::USD)
              .with_pay_market_index(kSofr)
              .with_receive_market_index(kTermSofr3m)
              .build(),
          kNotional, kToday, Side::LongReceive};
}

// 4.4% from 2025-01-06 to 2025-07-07.
MakeFixedRateDeposit<Dual> usd_deposit() {
  // Returned unbuilt, so a test can still replace the currency or start date or add a discount
  // index before calling build. No discount index is set here; left that way, the choice of curve
  // falls to the policy.
  return MakeFixedRateDeposit<Dual>()
      .with_identifier("USD-6M")
      .with_notional(kNotional)
      .with_rate(0.044)
      .with_rate_definition(kAct360Annual)
      .with_start_date(Date(2025, 1, 6))
      .with_maturity_date(Date(2025, 7, 7))
      .with_currency(Currency::USD);
}

// Its own evaluate answers the cash-flow table; the value, sensitivity and fair-rate steps
// are handlers a shared dispatch can run.
using SwapPricer = DiscountedCashflowPricer<SwapTrade<Dual>>;
// Checked at compile time: if one of these handlers loses its expected signature, the test stops
// building instead of failing at run time.
static_assert(HandlesValue<SwapPricer, SwapTrade<Dual>, DCFState> &&
              HandlesSensitivities<SwapPricer, SwapTrade<Dual>, DCFState> &&
              HandlesFairRate<SwapPricer, SwapTrade<Dual>, DCFState>);
// The absence is pinned too, so adding a cash-flow handler to the pricer breaks the build here and
// forces a decision on who answers that request.
static_assert(!HandlesCashflows<SwapPricer, SwapTrade<Dual>, DCFState>);

TEST(DiscountedCashflowPricer, ASwapStruckAtItsFairRateValuesToZero) {
  // The market is a temporary that is gone after this line, so the context has to stand on its own
  // for the rest of the test.
  const PricingContext context = usd_market().context();
  // The policy is taken by unique_ptr and moved into evaluate, so one policy object serves one
  // evaluation. That is why sofr_csa() is called again for each pricing below.
  const auto fair_rate = [&](std::unique_ptr<DiscountPolicy> policy) {
    // The 0.04 strike is a placeholder: the fair rate is floating value over annuity, and neither
    // depends on the fixed rate of the trade.
    const EvaluationResults fair = evaluate(trade_of(usd_swap(10, kSofr, 0.04).build()), {Request::FairRate}, context,
                                            std::move(policy));
    return *fair.fair_rate;
  };
  // Under the CSA and without a policy (the single USD curve of the legs): the same
  // curve discounts both legs, so the fair rate is par either way.
  for (const bool with_policy : {true, false}) {
    SCOPED_TRACE(with_policy ? "CSA policy" : "no policy");
    const double rate = fair_rate(with_policy ? sofr_csa() : nullptr);
    // The lower bound is strict, so a pricer that merely handed back the 0.04 strike would fail
    // here.
    EXPECT_GT(rate, 0.04);
    EXPECT_LT(rate, 0.06);
    // The swap is rebuilt with the computed rate as its strike, closing the loop between the
    // fair-rate and value requests: if the two used different curves or accruals, the value would
    // not vanish.
    const EvaluationResults at_par = evaluate(trade_of(usd_swap(10, kSofr, rate).build()), {Request::Value}, context,
                                              with_policy ? sofr_csa() : nullptr);
    EXPECT_NEAR(*at_par.price, 0.0, 1e-8 * kNotional);
    // Off par, receiving fixed gains one annuity per unit of rate.
    const EvaluationResults rich = evaluate(trade_of(usd_swap(10, kSofr, rate + 0.0001).build()), {Request::Value},
                                            context, with_policy ? sofr_csa() : nullptr);
    // One basis point on ten years of accrual is worth 0.0001 times the notional times the
    // annuity. Undiscounted that annuity would be about 10; discounting brings it between 7 and 9.
    // The lower bound also fixes the sign, since the fixed leg is received.
    EXPECT_GT(*rich.price, 0.0001 * kNotional * 7.0);
    EXPECT_LT(*rich.price, 0.0001 * kNotional * 9.0);
  }
}

TEST(DiscountedCashflowPricer, SwapSensitivitiesMatchRepricingOnBumpedPillars) {
  const HandBuiltMarket market = usd_market();
  // Projection and discounting use different indices on purpose. With a single curve, a derivative
  // missing from one of the two roles would be harder to tell apart.
  const SwapTrade<Dual> trade = trade_of(usd_swap(10, kTermSofr3m, 0.045).build());
  const EvaluationResults results =
      evaluate(trade, {Request::Value, Request::Sensitivities}, market.context(), sofr_csa());
  ASSERT_TRUE(results.sensitivities.has_value());
  // Projection on TermSOFR3m, discounting on SOFR: both curves, every pillar, by label.
  EXPECT_EQ(results.sensitivities->instrument_keys(), sorted_labels(market));
  // The callback prices the same trade in the moved market with Value alone, so the reference
  // numbers come from plain revaluation and owe nothing to the adjoints under test.
  expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const HandBuiltMarket& moved) {
    return *evaluate(trade, {Request::Value}, moved.context(), sofr_csa()).price;
  });
}

TEST(DiscountedCashflowPricer, CrossCurrencySensitivitiesCoverBothCurvesAndTheFxRate) {
  const HandBuiltMarket market = eur_usd_market();
  const auto trade = eur_usd_swap(0.03);
  // Sensitivities are listed before Value, so the answer must not depend on the order of the
  // requests.
  const EvaluationResults results =
      evaluate(trade, {Request::Sensitivities, Request::Value}, market.context(), sofr_csa());
  ASSERT_TRUE(results.sensitivities.has_value());
  // The spot rate is an input like the curve pillars, so its label has to appear among the sorted
  // keys beside theirs.
  EXPECT_EQ(results.sensitivities->instrument_keys(), sorted_labels(market, {"EUR/USD"}));
  expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const HandBuiltMarket& moved) {
    return *evaluate(trade, {Request::Value}, moved.context(), sofr_csa()).price;
  });
  // The EUR leg is worth its EUR value times the rate: the FX sensitivity is that value.
  const auto& keys = results.sensitivities->instrument_keys();
  // Values run parallel to the keys, so the position of the label in the key list is the index of
  // its sensitivity.
  const double fx_sensitivity = results.sensitivities->values()[std::find(keys.begin(), keys.end(), "EUR/USD") -
                                                                keys.begin()];
  // Only the size is tested, as the sign depends on which side the EUR leg is on. The exact figure
  // is already covered by the repricing above; this bound rules out an entry that is zero or
  // negligible on both sides of that comparison.
  EXPECT_GT(std::fabs(fx_sensitivity), 1e5);
}

// The fair rate of the cross-currency swap from the curves alone: the USD floating
// coupons' projected amounts over the EUR fixed annuity, the EUR leg discounted on the
// collateral curve and converted at the spot rate.
TEST(DiscountedCashflowPricer, CrossCurrencyFairRateIsFloatingValueOverConvertedAnnuity) {
  const HandBuiltMarket market = eur_usd_market();
  const PricingContext context = market.context();
  const auto trade = eur_usd_swap(0.03);
  // The 0.03 coupon of the trade plays no part in the expected figure below, which uses notionals,
  // accruals and curves alone.
  const EvaluationResults results = evaluate(trade, {Request::FairRate}, context, sofr_csa());

  const ADCurveElement& sofr = context.constructed_elements().discount_curve(kSofr)->curve();
  const ADCurveElement& collateral = context.constructed_elements().discount_curve(kEurUsdCollateral)->curve();
  const double fx = 1.085;
  double floating = 0.0;
  double annuity = 0.0;
  // The two sums are collected by coupon type, not by leg position, and other kinds of flow match
  // neither branch. Principal exchanges therefore stay out of both the floating value and the
  // annuity.
  for (const Leg<Dual>& leg : trade.instrument().legs()) {
    for (const CashflowType<Dual>& cashflow : leg.cashflows()) {
      if (const auto* fixed = cashflow.get_if<FixedRateCoupon<Dual>>()) {
        ASSERT_EQ(leg.currency(), Currency::EUR);
        const double tau = DayCounter(DayCounter::Actual360).year_fraction(fixed->accrual_start_date(),
                                                                          fixed->accrual_end_date());
        // The annuity is the USD value of a fixed rate of 1: EUR notional times accrual,
        // discounted on the collateral curve, then multiplied by 1.085. Without the conversion the
        // quotient would mix USD over EUR and come out 8.5% too high.
        annuity += fixed->notional() * tau * value(collateral.discount_factor(fixed->payment_date())) * fx;
      } else if (const auto* coupon = cashflow.get_if<FloatingRateCoupon<Dual>>()) {
        ASSERT_EQ(leg.currency(), Currency::USD);
        const Date start = coupon->accrual_start_date();
        const Date end = coupon->accrual_end_date();
        const double p_start = value(sofr.discount_factor(start));
        const double p_end = value(sofr.discount_factor(end));
        // The forward is the simple rate implied by two discount factors, quoted on the curve's
        // Actual365 basis. With factors 0.99 and 0.98 over a quarter of a year it is (0.99 / 0.98
        // - 1) / 0.25, about 4.08%.
        const double forward = (p_start / p_end - 1.0) / DayCounter(DayCounter::Actual365).year_fraction(start, end);
        // The coupon accrues on its own day count, not the curve's, so the two year fractions do
        // not cancel. For an Actual360 coupon the amount is larger by 365/360, about 1.4%.
        // Multiplying by p_end takes the payment to fall on the accrual end date.
        floating += coupon->notional() * forward * coupon->day_counter().year_fraction(start, end) * p_end;
      }
    }
  }
  ASSERT_TRUE(results.fair_rate.has_value());
  EXPECT_NEAR(*results.fair_rate, floating / annuity, 1e-12);
  // A fair-rate request on its own must not fill in a price that nobody asked for.
  EXPECT_FALSE(results.price.has_value());
}

TEST(DiscountedCashflowPricer, FairRateNeedsAFloatingLegAndFixedCoupons) {
  const HandBuiltMarket market = usd_market();
  const PricingContext context = market.context();
  // The two trades fail for opposite reasons: the basis swap has floating legs but no fixed
  // coupons, while the deposit has no floating leg at all. The error texts differ so that a caller
  // can tell which side is missing.
  const BasisSwapTrade<Dual> basis = sofr_basis_swap(5);
  const FixedRateDepositTrade<Dual> deposit(usd_deposit().build(), kNotional, kToday, Side::LongReceive);
  const std::string zero_annuity =
      "Invalid value error: Cannot compute par rate: annuity is zero (no fixed coupons found)";
  // A basis swap has two floating legs and so no fixed annuity to quote a rate on.
  expect_cv_error([&] { (void)evaluate(basis, {Request::FairRate}, context, sofr_csa()); },
                  CvErrorKind::InvalidValue, zero_annuity);
  expect_cv_error([&] { (void)evaluate(deposit, {Request::FairRate}, context, usd_fixed_income()); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: At least one leg must be floating to get a fair rate");
}

TEST(DiscountedCashflowPricer, DepositUnderTheFixedIncomePolicyIsItsDiscountedFlows) {
  const PricingContext context = usd_market().context();
  const Date start(2025, 1, 6);
  const Date maturity(2025, 7, 7);
  // The index is set to TermSOFR3m because the market also holds a SOFR curve: had the policy
  // ignored the deposit's own index, the value would come from the other curve and miss the
  // tolerance.
  const FixedRateDepositTrade<Dual> deposit(usd_deposit().with_discount_index(kTermSofr3m).build(), kNotional, kToday,
                                            Side::LongReceive);
  const EvaluationResults results = evaluate(deposit, {Request::Value}, context, usd_fixed_income());
  // The policy prefers the deposit's own index: the TermSOFR3m curve discounts it.
  const ADCurveElement& curve = context.constructed_elements().discount_curve(kTermSofr3m)->curve();
  // From 6 January to 7 July 2025 is 182 days, so tau is 182/360 = 0.50556 and the deposit repays
  // 1 + 0.044 * 0.50556 = 1.02224 per unit of notional.
  const double tau = DayCounter(DayCounter::Actual360).year_fraction(start, maturity);
  // The lender pays the notional out at the start and gets it back with simple interest at
  // maturity. The start lies after the valuation date, so the outflow still counts and is itself
  // discounted.
  const double expected = -kNotional * value(curve.discount_factor(start)) +
                          kNotional * (1.0 + 0.044 * tau) * value(curve.discount_factor(maturity));
  EXPECT_NEAR(*results.price, expected, 1e-6);
  EXPECT_EQ(results.identifier, "USD-6M");
  EXPECT_EQ(results.evaluation_date, kToday);
}

// Without a policy a leg's own index discounts it, even a collateral curve, and nothing is
// converted: only a policy's answer puts a leg into the collateral currency.
TEST(DiscountedCashflowPricer, ALegsOwnCollateralIndexDiscountsWithoutConversion) {
  const PricingContext context = eur_usd_market().context();
  const ADCurveElement& collateral = context.constructed_elements().discount_curve(kEurUsdCollateral)->curve();
  const double tau = DayCounter(DayCounter::Actual360).year_fraction(Date(2025, 1, 6), Date(2025, 7, 7));
  // The expected value carries no factor of 1.085 although the market holds that rate, so a stray
  // conversion to USD would show up as an 8.5% difference.
  const double expected = -kNotional * value(collateral.discount_factor(Date(2025, 1, 6))) +
                          kNotional * (1.0 + 0.044 * tau) * value(collateral.discount_factor(Date(2025, 7, 7)));
  const FixedRateDepositTrade<Dual> deposit(
      usd_deposit().with_currency(Currency::EUR).with_discount_index(kEurUsdCollateral).build(), kNotional, kToday,
      Side::LongReceive);
  EXPECT_NEAR(*evaluate(deposit, {Request::Value}, context, nullptr).price, expected, 1e-6);

  // A flow paid today is discounted with 1; one paid before today is settled and no part
  // of the value (the curve starts today and is not read before).
  const ADCurveElement& sofr = context.constructed_elements().discount_curve(kSofr)->curve();
  // The next two deposits set no discount index, so the fixed-income policy is expected to pick
  // the SOFR curve, and this one factor serves both maturities.
  const double maturity_factor = value(sofr.discount_factor(Date(2025, 7, 7)));
  const DayCounter act360(DayCounter::Actual360);
  // Starting on the valuation date is the boundary case: the disbursement is still part of the
  // value and enters at its full amount.
  const FixedRateDepositTrade<Dual> today(usd_deposit().with_start_date(kToday).build(), kNotional, kToday,
                                          Side::LongReceive);
  EXPECT_NEAR(*evaluate(today, {Request::Value}, context, usd_fixed_income()).price,
              -kNotional + kNotional * (1.0 + 0.044 * act360.year_fraction(kToday, Date(2025, 7, 7))) * maturity_factor,
              1e-6);
  // Only the disbursement drops out when it lies in the past. Interest still accrues from
  // yesterday, so the repayment includes one day more than in the case above, 0.044/360 of the
  // notional.
  const FixedRateDepositTrade<Dual> yesterday(usd_deposit().with_start_date(kToday + -1).build(), kNotional, kToday,
                                              Side::LongReceive);
  EXPECT_NEAR(*evaluate(yesterday, {Request::Value}, context, usd_fixed_income()).price,
              kNotional * (1.0 + 0.044 * act360.year_fraction(kToday + -1, Date(2025, 7, 7))) * maturity_factor, 1e-6);
}

// Projected and discounted on one Actual360 curve, each coupon plus the redemption
// telescopes: a note starting today is worth its notional, less its disbursement.
TEST(DiscountedCashflowPricer, FloatingRateNoteOnItsOwnCurveIsWorthPar) {
  HandBuiltMarket market;
  // The day count is given explicitly so that the curve's forwards and the coupons share
  // Actual360. On an Actual365 curve a factor of 365/360 would stay in each coupon and the sum
  // would not collapse to par.
  market.curves.push_back({kSofr, "SOFR", sloped(0.043, 0.006), DayCounter::Actual360});
  const PricingContext context = market.context();
  // With the start on the valuation date the first discount factor is 1. A coupon from p0 to p1 is
  // then worth N * (p0 - p1), the coupons add up to N * (1 - pn), and the redemption adds N * pn,
  // which leaves N.
  const auto note = FloatingRateNoteTrade<Dual>(MakeFloatingRateNote<Dual>()
                                                    .with_identifier("FRN-3Y")
                                                    .with_notional(kNotional)
                                                    .with_forward_index(kSofr)
                                                    .with_start_date(kToday)
                                                    .with_maturity_date(Date(2028, 1, 2))
                                                    .with_currency(Currency::USD)
                                                    .build(),
                                                kNotional, kToday, Side::LongReceive);
  const EvaluationResults results = evaluate(note, {Request::Value, Request::Cashflows}, context, usd_fixed_income());
  const CashflowsTable& table = *results.cashflows;
  // The paid-out principal is read from the table, whose amounts are unsigned, and subtracted by
  // hand. The expected value thus holds whatever the builder adds: zero with a full disbursement,
  // the notional with none.
  double disbursed = 0.0;
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (table.type[row] == "Disbursement") disbursed += table.amount[row];
  }
  EXPECT_NEAR(*results.price, kNotional - disbursed, 1e-6);
  // The note passes the floating-leg test that stops a deposit, but has no fixed coupons, so it is
  // refused at the annuity instead.
  expect_cv_error([&] { (void)evaluate(note, {Request::FairRate}, context, usd_fixed_income()); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: Cannot compute par rate: annuity is zero (no fixed coupons found)");
}

TEST(DiscountedCashflowPricer, CashflowTableListsEveryFlowOfEveryLegWithItsFixing) {
  const PricingContext context = usd_market().context();
  // One year with different frequencies on the two legs keeps the table short and makes the coupon
  // counts differ, so rows assigned to the wrong leg are noticed.
  const SwapTrade<Dual> trade = trade_of(usd_swap(1, kTermSofr3m, 0.045)
                                             .with_fixed_leg_frequency(Frequency::Annual)
                                             .with_floating_leg_frequency(Frequency::Semiannual)
                                             .build());
  // Cashflows before Value: the valuation still runs first, so the rows carry fixings.
  const EvaluationResults results = evaluate(trade, {Request::Cashflows, Request::Value}, context, sofr_csa());
  ASSERT_TRUE(results.price.has_value());
  const CashflowsTable& table = *results.cashflows;
  const ADCurveElement& projection = context.constructed_elements().discount_curve(kTermSofr3m)->curve();

  // The row index runs on across legs and is not reset: the table lists leg 0 in its own flow
  // order, then leg 1.
  std::size_t row = 0;
  for (std::size_t leg_index = 0; leg_index < trade.instrument().legs().size(); ++leg_index) {
    for (const CashflowType<Dual>& cashflow : trade.instrument().legs()[leg_index].cashflows()) {
      SCOPED_TRACE(row);
      // A fatal check, because the lines below index the table columns with this row.
      ASSERT_LT(row, table.size());
      EXPECT_EQ(table.type[row], kind_name(cashflow.kind()));
      EXPECT_EQ(table.leg_index[row], leg_index);
      EXPECT_EQ(table.currency[row], Currency::USD);
      EXPECT_EQ(table.payment_date[row], *cashflow.payment_date());
      EXPECT_FALSE(table.caplet_strike[row].has_value());
      EXPECT_FALSE(table.floorlet_strike[row].has_value());
      if (const auto* fixed = cashflow.get_if<FixedRateCoupon<Dual>>()) {
        const double tau = DayCounter(DayCounter::Actual360).year_fraction(fixed->accrual_start_date(),
                                                                          fixed->accrual_end_date());
        EXPECT_DOUBLE_EQ(table.accrual_period[row], tau);
        // Amounts carry no sign for the side of the leg, so received and paid coupons are both
        // expected as positive numbers.
        EXPECT_DOUBLE_EQ(table.amount[row], kNotional * 0.045 * tau);
        EXPECT_FALSE(table.fixing[row].has_value());
      } else if (const auto* coupon = cashflow.get_if<FloatingRateCoupon<Dual>>()) {
        const Date start = coupon->accrual_start_date();
        const Date end = coupon->accrual_end_date();
        // The fixing is recomputed from the projection curve, TermSOFR3m, and not from the SOFR
        // curve that discounts under the CSA; a mix-up of the two curves fails here.
        const double forward = (value(projection.discount_factor(start)) / value(projection.discount_factor(end)) - 1.0) /
                               DayCounter(DayCounter::Actual365).year_fraction(start, end);
        const double tau = DayCounter(DayCounter::Actual360).year_fraction(start, end);
        ASSERT_TRUE(table.fixing[row].has_value());
        EXPECT_NEAR(*table.fixing[row], forward, 1e-14);
        EXPECT_DOUBLE_EQ(table.accrual_period[row], tau);
        EXPECT_NEAR(table.amount[row], kNotional * forward * tau, 1e-7);
      } else {
        // Principal flows: as stored, not negated, without accrual.
        EXPECT_EQ(table.amount[row], kNotional);
        EXPECT_EQ(table.accrual_period[row], 0.0);
        EXPECT_FALSE(table.fixing[row].has_value());
      }
      ++row;
    }
  }
  // The loop has visited the flows of both legs, so equality here means the table holds no surplus
  // rows.
  EXPECT_EQ(row, table.size());
  // Annual fixed coupon, two semiannual floating coupons, and each leg's two principal flows.
  EXPECT_EQ(table.size(), 7u);
}

TEST(DiscountedCashflowPricer, RequestsAreAnsweredWithOneValuationAndOneSweep) {
  const HandBuiltMarket market = usd_market();
  const PricingContext context = market.context();
  const SwapTrade<Dual> trade = trade_of(usd_swap(5, kTermSofr3m, 0.045).build());

  const EvaluationResults once = evaluate(trade, {Request::Sensitivities}, context, sofr_csa());
  // Sensitivities need a valuation first, yet its price must stay out of the results unless Value
  // was requested as well.
  EXPECT_FALSE(once.price.has_value());
  // A repeated request must not sweep the same tape twice: adjoints are never cleared,
  // so a second sweep would double every sensitivity.
  const EvaluationResults twice =
      evaluate(trade, {Request::Sensitivities, Request::Value, Request::Sensitivities}, context, sofr_csa());
  // Compared exactly, without a tolerance: the same recording and a single sweep must give
  // identical numbers, however often the request is listed.
  EXPECT_EQ(*twice.sensitivities, *once.sensitivities);
  EXPECT_TRUE(twice.price.has_value());

  // The fair rate alone values nothing and leaves the tape as it was.
  const std::size_t tape_before = Tape::size();
  const EvaluationResults fair = evaluate(trade, {Request::FairRate}, context, sofr_csa());
  EXPECT_EQ(Tape::size(), tape_before);
  EXPECT_FALSE(fair.price.has_value());
  EXPECT_FALSE(fair.sensitivities.has_value());

  // Without Sensitivities the valuation records nothing either, and gives the same value
  // and cash flows as the recorded one.
  const EvaluationResults recorded =
      evaluate(trade, {Request::Value, Request::Sensitivities, Request::Cashflows}, context, sofr_csa());
  // Taken right after a recorded valuation as the reference: the unrecorded one that follows must
  // leave this size untouched.
  const std::size_t recorded_size = Tape::size();
  const EvaluationResults plain = evaluate(trade, {Request::Value, Request::Cashflows}, context, sofr_csa());
  EXPECT_EQ(Tape::size(), recorded_size);
  EXPECT_FALSE(Tape::is_recording());
  // Exact equality is intended: switching recording off may change what is stored on the tape, but
  // not the arithmetic that yields the price, amounts and fixings.
  EXPECT_EQ(*plain.price, *recorded.price);
  EXPECT_EQ(plain.cashflows->amount, recorded.cashflows->amount);
  EXPECT_EQ(plain.cashflows->fixing, recorded.cashflows->fixing);
  EXPECT_FALSE(plain.sensitivities.has_value());

  // The bond kinds are not answered here, and an empty list answers nothing.
  for (const std::vector<Request>& requests :
       {std::vector<Request>{}, std::vector<Request>{Request::YieldToMaturity, Request::ZSpread, Request::OAS}}) {
    const EvaluationResults none = evaluate(trade, requests, context, sofr_csa());
    // The identifier is filled in even when no measure is answered, so an empty result can still
    // be matched to its trade.
    EXPECT_EQ(none.identifier, "USD-5Y");
    EXPECT_FALSE(none.price || none.yield_to_maturity || none.z_spread || none.oas || none.fair_rate ||
                 none.sensitivities || none.cashflows);
  }
}

// A swap whose second leg holds a flow the pricer refuses: the first leg is recorded before
// the valuation fails, midway.
SwapTrade<Dual> swap_failing_midway() {
  // A valid swap supplies the parts: its first leg is reused unchanged, and its second, the
  // floating one, lends its attributes to the broken leg.
  const Swap<Dual> good = usd_swap(10, kSofr, 0.045).build();
  const Leg<Dual>& floating = good.legs()[1];
  std::vector<CashflowType<Dual>> flows;
  // A constant amount is a kind of flow the pricer does not support. As it sits in leg 1, leg 0
  // has already been processed when the refusal comes.
  flows.emplace_back(ConstantAmount(1000.0, Date(2030, 1, 6)));
  // Side, asset class, indices, spread and dates are copied from the good leg, so that the kind of
  // flow is the one thing left to refuse.
  Leg<Dual> bad(std::move(flows), Currency::USD, floating.side(), floating.asset_class(), floating.discount_index(),
                floating.forward_index(), std::nullopt, floating.spread(), floating.leg_id(), floating.first_date(),
                floating.last_date());
  return trade_of(Swap<Dual>("BAD", good.legs()[0], std::move(bad), kSofr, Currency::USD));
}

TEST(DiscountedCashflowPricer, TheTapeDoesNotGrowAcrossManyEvaluationsEvenFailingOnes) {
  const PricingContext context = usd_market().context();
  const SwapTrade<Dual> trade = trade_of(usd_swap(10, kSofr, 0.045).build());
  const SwapTrade<Dual> failing = swap_failing_midway();
  // Recorded in full, then refused by the finiteness check.
  const SwapTrade<Dual> overflowing = trade_of(usd_swap(10, kSofr, 0.045).with_spread(1e308).build());
  const std::vector<Request> requests = {Request::Value, Request::Sensitivities};

  // The first successful run sets the reference for price, tape size and block count, before a
  // failure has had a chance to leave nodes behind.
  const EvaluationResults first = evaluate(trade, requests, context, sofr_csa());
  const std::size_t size = Tape::size();
  const std::size_t blocks = Tape::block_count();
  // The remainder of i picks the trade: 0 fails midway, 1 overflows after full recording, 2
  // succeeds. Each success thus comes right after both kinds of failure and would show whatever
  // they left behind.
  for (int i = 0; i < 10'000; ++i) {
    if (i % 3 == 0) {
      expect_cv_error([&] { (void)evaluate(failing, requests, context, sofr_csa()); }, CvErrorKind::InvalidValue,
                      "Invalid value error: Unsupported cashflow type in leg 1. DiscountedCashflowPricer only "
                      "supports FixedRateCoupon, FloatingRateCoupon, Redemption and Disbursement cashflows.");
      // The error leaves evaluate as an exception, so recording has to be switched off on that
      // path too; otherwise later arithmetic on Dual numbers would keep being recorded.
      ASSERT_FALSE(Tape::is_recording());
    } else if (i % 3 == 1) {
      expect_cv_error([&] { (void)evaluate(overflowing, requests, context, sofr_csa()); }, CvErrorKind::InvalidValue,
                      "Invalid value error: Value of trade USD-10Y is not finite: -inf");
      ASSERT_FALSE(Tape::is_recording());
    } else {
      const EvaluationResults again = evaluate(trade, requests, context, sofr_csa());
      // The size must equal that of the very first run, which holds only if nodes from the two
      // failed runs are dropped before the new recording.
      ASSERT_EQ(Tape::size(), size);
      ASSERT_EQ(*again.price, *first.price);
    }
  }
  // Size alone could hide growth in storage, so the number of allocated blocks must also end where
  // it started.
  EXPECT_EQ(Tape::block_count(), blocks);
  EXPECT_FALSE(Tape::is_recording());

  // A caller that left recording on gets it off: fair rates, which value nothing and so
  // never empty the tape, record nothing either.
  Tape::start_recording();
  for (int i = 0; i < 1'000; ++i) (void)evaluate(trade, {Request::FairRate}, context, sofr_csa());
  // Zero means that neither nodes from the loop above nor a single one from the thousand fair
  // rates is on the tape, although recording was on when the first of them began.
  EXPECT_EQ(Tape::size(), 0u);
  EXPECT_FALSE(Tape::is_recording());
}

// Extreme but finite terms give either the right finite number or the error naming the
// measure and the trade; never an infinity, a NaN, or a finite number an overflow made.
TEST(DiscountedCashflowPricer, ExtremeTermsGiveTheRightNumberOrTheNotFiniteError) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr double kTiny = std::numeric_limits<double>::denorm_min();
  const PricingContext context = usd_market().context();
  // The base is const, so the with_ calls in the table below leave it alone and each case differs
  // from it in a single term.
  const MakeSwap<Dual> plain = usd_swap(5, kSofr, 0.045);
  const auto evaluate_swap = [&](const MakeSwap<Dual>& make, Request request) {
    // The trade's notional is read back from the builder, so instrument and trade agree in the
    // cases that replace it.
    const double notional = *make.terms().notional;
    return evaluate(SwapTrade<Dual>(make.build(), notional, kToday, Side::LongReceive), {request}, context,
                    sofr_csa());
  };
  const double base_value = *evaluate_swap(plain, Request::Value).price;
  const double base_fair_rate = *evaluate_swap(plain, Request::FairRate).fair_rate;
  // Value is proportional to notional, so the check compares value per unit. Dividing first also
  // keeps the comparison in range when the notional is the largest double.
  const auto value_scaled_by = [&](double notional) {
    return [=](const EvaluationResults& r) { EXPECT_NEAR(*r.price / notional, base_value / kNotional, 1e-12); };
  };
  // Notional cancels in the quotient and the fixed rate does not enter it, so cases that change
  // just one of these must reproduce the base fair rate.
  const auto base_fair = [&](const EvaluationResults& r) { EXPECT_NEAR(*r.fair_rate, base_fair_rate, 1e-15); };

  // A case sets either a check or an error text. Signs follow the side: the floating leg is paid,
  // so a huge spread sends the value to -inf, while the floating value of the fair rate is
  // unsigned and goes to +inf. Row 14 follows two principal flows and ten fixed coupons of leg 0,
  // rows 0 to 11, and the two principal flows of leg 1, rows 12 and 13. A notional of 1e300 still
  // prices because an annuity of a few times that stays below the double limit near 1.8e308.
  const struct {
    const char* name;
    MakeSwap<Dual> make;
    Request request;
    std::function<void(const EvaluationResults&)> check;  // when it prices
    std::string error;                                    // when it is refused
  } cases[] = {
      {"huge spread, value", plain.with_spread(kMax), Request::Value, {},
       "Value of trade USD-5Y is not finite: -inf"},
      {"huge spread, fair rate", plain.with_spread(kMax), Request::FairRate, {},
       "Floating value of the fair rate of trade USD-5Y is not finite: inf"},
      // Each leg lists its two principal flows first: row 14 is the first floating coupon.
      {"huge negative spread, cash flows", plain.with_spread(-kMax), Request::Cashflows, {},
       "Cash flow amount in row 14 of trade USD-5Y is not finite: -inf"},
      {"huge fixed rate, value", plain.with_fixed_rate(kMax), Request::Value, {},
       "Value of trade USD-5Y is not finite: inf"},
      {"huge fixed rate, fair rate", plain.with_fixed_rate(kMax), Request::FairRate, base_fair, ""},
      {"huge fixed rate, sensitivities", plain.with_fixed_rate(kMax), Request::Sensitivities, {},
       "Sensitivity to SOFR 12M of trade USD-5Y is not finite: nan"},
      {"huge notional, value", plain.with_notional(kMax), Request::Value, value_scaled_by(kMax), ""},
      // The annuity overflows while the floating value does not: their quotient would be 0.
      {"huge notional, fair rate", plain.with_notional(kMax), Request::FairRate, {},
       "Annuity of the fair rate of trade USD-5Y is not finite: inf"},
      {"large notional, fair rate", plain.with_notional(1e300), Request::FairRate, base_fair, ""},
      {"tiny notional, value", plain.with_notional(kTiny), Request::Value,
       [=](const EvaluationResults& r) { EXPECT_LE(std::fabs(*r.price), kTiny); }, ""},
      {"tiny notional, fair rate", plain.with_notional(kTiny), Request::FairRate, {},
       "Cannot compute par rate: annuity is zero (no fixed coupons found)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty error text marks a case that must price. Such a case needs its check set, as
    // calling an empty std::function throws.
    if (c.error.empty()) {
      c.check(evaluate_swap(c.make, c.request));
    } else {
      expect_cv_error([&] { (void)evaluate_swap(c.make, c.request); }, CvErrorKind::InvalidValue,
                      "Invalid value error: " + c.error);
    }
    EXPECT_FALSE(Tape::is_recording());
  }
}

TEST(DiscountedCashflowPricer, RefusesLegsAndFlowsItCannotDiscount) {
  const PricingContext usd = usd_market().context();
  // The legs below are references into this swap, and the case lambdas capture them by reference,
  // so it has to stay alive until the loop has run.
  const Swap<Dual> swap = usd_swap(2, kSofr, 0.045).build();
  const Leg<Dual>& fixed = swap.legs()[0];
  const Leg<Dual>& floating = swap.legs()[1];
  // Copies a leg with a new forward index, currency and linearity flag and keeps the rest, so that
  // a case spoils one property of an otherwise valid leg.
  const auto rebuilt = [](const Leg<Dual>& leg, std::optional<MarketIndex> forward_index, Currency currency,
                          bool is_linear) {
    return Leg<Dual>(leg.cashflows(), currency, leg.side(), leg.asset_class(), leg.discount_index(),
                     std::move(forward_index), leg.rate(), leg.spread(), leg.leg_id(), leg.first_date(),
                     leg.last_date(), is_linear);
  };
  const auto with_legs = [](Leg<Dual> a, Leg<Dual> b) {
    return trade_of(Swap<Dual>("S", std::move(a), std::move(b), kSofr, Currency::USD));
  };
  const BasisSwapTrade<Dual> basis = sofr_basis_swap(2);

  // Each evaluation is wrapped in a function and run inside the loop, where its error can be
  // caught. The kinds follow a pattern: NotFound when an index or curve is absent, InvalidValue
  // when what is present cannot be used or is ambiguous.
  const struct {
    const char* name;
    std::function<EvaluationResults()> evaluate;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"non-linear leg",
       [&] { return evaluate(with_legs(fixed, rebuilt(floating, kSofr, Currency::USD, false)), {Request::Value}, usd, sofr_csa()); },
       CvErrorKind::InvalidValue,
       "Invalid value error: Leg 1 is not linear. DiscountedCashflowPricer only supports linear payoffs"},
      {"floating coupons without a forward index",
       [&] { return evaluate(with_legs(fixed, rebuilt(floating, std::nullopt, Currency::USD, true)), {Request::Value}, usd, sofr_csa()); },
       CvErrorKind::NotFound, "Not found error: A market index must be set to price floating rate coupons."},
      {"two USD curves and no policy for a floating leg",
       [&] { return evaluate(basis, {Request::Value}, usd, nullptr); }, CvErrorKind::InvalidValue,
       "Invalid value error: Multiple discount curves found for currency USD. Set a leg market index or a "
       "discount policy to disambiguate discounting."},
      {"a EUR fixed leg without a EUR curve or any index",
       [&] { return evaluate(with_legs(rebuilt(fixed, std::nullopt, Currency::EUR, true), floating), {Request::Value}, usd, nullptr); },
       CvErrorKind::NotFound,
       "Not found error: No discount curve found for currency EUR. Provide a leg market index or load a "
       "risk-free curve for this currency."},
      {"a forward curve missing from the context",
       [&] { return evaluate(trade_of(usd_swap(2, MarketIndex(MarketIndexKind::TermSOFR6m), 0.04).build()), {Request::Value}, usd, sofr_csa()); },
       CvErrorKind::NotFound, "Not found error: Discount curve not found for index TermSOFR6m"},
      {"a swap under the fixed-income policy, which only the valuation reports",
       [&] { return evaluate(trade_of(swap), {Request::Value}, usd, usd_fixed_income()); }, CvErrorKind::InvalidValue,
       "Invalid value error: Unsupported asset class for FixedIncomeDiscountPolicy: InterestRate"},
      {"a EUR leg under a USD CSA without its collateral curve",
       [&] { return evaluate(eur_usd_swap(0.03), {Request::Value}, usd, sofr_csa()); }, CvErrorKind::NotFound,
       "Not found error: Discount curve not found for index COLL:EUR/USD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)c.evaluate(); }, c.kind, c.text);
    // Refusals must leave recording off as well, or one case could affect the next through the
    // shared tape.
    EXPECT_FALSE(Tape::is_recording());
  }
}

}  // namespace
}  // namespace corvane
