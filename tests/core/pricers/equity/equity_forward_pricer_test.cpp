/*
 * Tests the equity forward pricer against closed-form curve factors, finite differences and
 * put-call parity with the Black option pricer. Two roles of a curve are kept apart throughout:
 * one carries the spot to the forward price, the other discounts the payoff, and the cases vary
 * whether they are the same curve. Without a policy the forward is discounted on the equity
 * index's own curve; with the SOFR CSA it is discounted on SOFR, which also carries it when the
 * index has no curve. The remaining tests cover shared curves, repeated requests, the delivery
 * date boundary and the exact error messages.
 */
#include "pricers/equity/equity_forward_pricer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "instruments/equity/make_equity_forward.hpp"
#include "pricers/equity/black_european_option_pricer.hpp"
#include "pricers/equity/equity_market.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"

namespace corvane {
// A named namespace: test units compile eight to a unit, and helper names repeat.
namespace equity_forward_pricer_test {

using testing::equity_market;
using testing::kSpx;
using testing::kToday;

const Date kDelivery(2025, 9, 19);
constexpr double kForwardNotional = 300.0;

// Goes through the builder, which refuses a negative strike, so the tests of bad strikes construct
// the instrument directly instead.
EquityForwardTrade forward(double strike, Side side = Side::LongReceive, Date delivery = kDelivery) {
  return {MakeEquityForward()
              .with_identifier("SPX-FWD")
              .with_market_index(kSpx)
              .with_delivery_date(delivery)
              .with_strike(strike)
              .with_currency(Currency::USD)
              .build(),
          kForwardNotional, testing::kEquityTradeDate, side};
}

// The default is no policy, unlike the option tests' SOFR CSA, so a test that wants SOFR
// discounting has to pass it explicitly.
EvaluationResults evaluate(const EquityForwardTrade& trade, std::vector<Request> requests,
                           const PricingContext& context, std::unique_ptr<DiscountPolicy> policy = nullptr) {
  return EquityForwardPricer(std::move(policy)).evaluate(trade, requests, context);
}

// The example market holds no curve under an equity index, which no quote builds: there
// the forward carries on SOFR, the curve that discounts it.
testing::ClosedFormMarket without_equity_curve(bool dividends = true) {
  testing::ClosedFormMarket market = equity_market(dividends);
  // Drops the last curve, which has to be the one stored under the equity index; this depends on
  // the order in which the test market lists its curves.
  market.curves.pop_back();
  return market;
}

TEST(EquityForwardPricer, ValueIsTheCarriedForwardLessStrikeDiscounted) {
  const struct {
    const char* name;
    bool dividends;
    bool csa;
    bool equity_curve;
    Side side;
  } cases[] = {
      {"own curve, dividends", true, false, true, Side::LongReceive},
      {"own curve, no dividend curve", false, false, true, Side::LongReceive},
      {"SOFR CSA, short", true, true, true, Side::PayShort},
      {"SOFR CSA, no curve under EQ:SPX", true, true, false, Side::LongReceive},
      {"SOFR CSA, no curve under EQ:SPX nor dividend curve", false, true, false, Side::PayShort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto market = c.equity_curve ? equity_market(c.dividends) : without_equity_curve(c.dividends);
    // The discount factor follows the policy: SOFR under the CSA, otherwise the equity index's own
    // curve.
    const double p_d = c.csa ? testing::curve_factor(market.curves, "SOFR", kDelivery)
                             : testing::curve_factor(market.curves, "SPXREPO", kDelivery);
    // The carry factor follows the market rather than the policy. Where the index has a curve it
    // carries the forward even under the CSA, and only without one does the discount curve step
    // in.
    const double p_carry = c.equity_curve ? testing::curve_factor(market.curves, "SPXREPO", kDelivery) : p_d;
    const double q = c.dividends ? testing::curve_factor(market.dividend_curves, "SPXDIV", kDelivery) : 1.0;
    const double forward_price = testing::kSpotToday * q / p_carry;
    const double sign = c.side == Side::LongReceive ? 1.0 : -1.0;
    const auto results = evaluate(forward(5000.0, c.side), {Request::Value, Request::FairRate}, market.context(),
                                  c.csa ? testing::sofr_csa() : nullptr);
    // A forward price of 5100 against a strike of 5000 with a discount factor of 0.97 gives 300 *
    // 100 * 0.97 = 29100 for the long side and -29100 for the short.
    EXPECT_NEAR(*results.price, sign * kForwardNotional * (forward_price - 5000.0) * p_d, 1e-8);
    // The fair rate has neither sign nor notional in it, so long and short must report the same
    // number.
    EXPECT_NEAR(*results.fair_rate, forward_price, 1e-10);
  }
}

TEST(EquityForwardPricer, ForwardStruckAtItsFairRateIsWorthZero) {
  for (const bool csa : {false, true}) {
    const PricingContext context = equity_market().context();
    // The strike of 1.0 is arbitrary because the fair rate does not depend on it. The rate found
    // without a policy also serves the CSA case, since the index's own curve carries the forward
    // in both and discounting cannot move a zero payoff.
    const double fair = *evaluate(forward(1.0), {Request::FairRate}, context).fair_rate;
    EXPECT_NEAR(*evaluate(forward(fair), {Request::Value}, context, csa ? testing::sofr_csa() : nullptr).price, 0.0,
                1e-8);
  }
}

TEST(EquityForwardPricer, SensitivitiesMatchRepricingWithEachInputMoved) {
  const struct {
    const char* name;
    testing::ClosedFormMarket market;
    bool csa;
  } cases[] = {
      {"own curve", equity_market(), false},
      {"own curve, SOFR CSA", equity_market(), true},
      {"SOFR CSA, no curve under EQ:SPX", without_equity_curve(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto trade = forward(4900.0, Side::PayShort);
    const auto results =
        evaluate(trade, {Request::Sensitivities}, c.market.context(), c.csa ? testing::sofr_csa() : nullptr);
    const auto& keys = results.sensitivities->instrument_keys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), "EQ:SPX"), keys.end());
    // SOFR must show up exactly when the CSA is used: without it the index's own curve does both
    // jobs and no SOFR quote may be reported.
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "SOFR 12M") != keys.end(), c.csa);
    testing::expect_sensitivities_match_repricing(*results.sensitivities, c.market, [&](const PricingContext& context) {
      // Repricing has to use the policy the sensitivities were computed under, otherwise the
      // differences would be taken on another discount curve.
      return *evaluate(trade, {Request::Value}, context, c.csa ? testing::sofr_csa() : nullptr).price;
    });
  }
}

// Both carry S Q / P on the discount curve: a call less a put at one strike and expiry pays
// S - K at expiry, as the forward does, whatever the volatility, and every sensitivity of the
// pair is the forward's (the surface's nodes cancel between the two).
TEST(EquityForwardPricer, WithoutACurveUnderTheEquityIndexACallLessAPutIsTheForward) {
  const PricingContext context = without_equity_curve().context();
  for (const double strike : {4700.0, 5000.0, 5400.0}) {
    SCOPED_TRACE(strike);
    const auto option = [&](OptionType type) {
      const EquityEuropeanOptionTrade trade(
          EquityEuropeanOption(Strike::absolute(strike), "SPX-OPT", kSpx, kDelivery, type, DayCounter::Actual360,
                               Currency::USD),
          kForwardNotional, testing::kEquityTradeDate, Side::LongReceive);
      const std::vector<Request> requests = {Request::Value, Request::Sensitivities};
      return BlackEuropeanOptionPricer(testing::sofr_csa()).evaluate(trade, requests, context);
    };
    const EvaluationResults call = option(OptionType::Call);
    const EvaluationResults put = option(OptionType::Put);
    const EvaluationResults held =
        evaluate(forward(strike), {Request::Value, Request::Sensitivities}, context, testing::sofr_csa());
    // The tolerance scales with the call and not with the difference, which can be near zero when
    // the strike is close to the forward while rounding still follows the size of the two prices.
    EXPECT_NEAR(*call.price - *put.price, *held.price, 1e-9 * std::fabs(*call.price));
    const auto by_label = [](const SensitivityMap& map) {
      std::map<std::string, double> out;
      // Values are added up per label, so the comparison does not depend on the order of the keys
      // or on a label occurring more than once.
      for (std::size_t i = 0; i < map.values().size(); ++i) out[map.instrument_keys()[i]] += map.values()[i];
      return out;
    };
    std::map<std::string, double> difference = by_label(*call.sensitivities);
    // A label known only to the put starts from zero here, so it enters the difference with the
    // put's value negated.
    for (const auto& [label, value] : by_label(*put.sensitivities)) difference[label] -= value;
    const std::map<std::string, double> expected = by_label(*held.sensitivities);
    for (const auto& [label, value] : difference) {
      SCOPED_TRACE(label);
      const auto found = expected.find(label);
      // The surface labels have no counterpart in the forward, so they are compared with zero,
      // which is where the cancelling vegas show. The tolerance is 1e-7 * 300 = 3e-5.
      EXPECT_NEAR(value, found == expected.end() ? 0.0 : found->second, 1e-7 * kForwardNotional);
    }
    // The loop above cannot notice a label that only the forward has, so the opposite direction is
    // checked separately.
    for (const auto& [label, value] : expected) EXPECT_TRUE(difference.contains(label)) << label;
  }
}

// The market with its SOFR curve stored under EQ:SPX as well: one curve both carries the
// forward and discounts it under the SOFR CSA.
PricingContext carried_on_sofr(const testing::ClosedFormMarket& market) {
  // The change is made on a copy of the built elements and then put back into the context, after
  // the curves have been constructed; the market passed in stays as it was.
  PricingContext context = market.context();
  ConstructedElementStore elements = context.constructed_elements();
  const DiscountCurveElement& sofr = elements.discount_curves.at(testing::kSofrRate);
  // The market may already hold a curve under the equity index, which a plain insert would leave
  // in place. Both entries use the same handle, so they refer to one curve and not to two equal
  // ones.
  elements.discount_curves.insert_or_assign(kSpx, DiscountCurveElement(kSpx, sofr.handle()));
  context.replace_constructed_elements(std::move(elements));
  return context;
}

TEST(EquityForwardPricer, CurveStoredUnderTwoIndicesIsReportedOnce) {
  const auto market = equity_market();
  const auto trade = forward(4900.0);
  const auto results = evaluate(trade, {Request::Sensitivities}, carried_on_sofr(market), testing::sofr_csa());
  const auto& keys = results.sensitivities->instrument_keys();
  // A quote that acts through both carry and discounting must appear as one entry holding the
  // total, not as one entry per role.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "SOFR 12M"), 1);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    const double reference = central_difference(
        [&](double shift) {
          // The sharing is set up again after every move, so the shifted SOFR quote changes carry
          // and discounting together, as the single reported number has to.
          return *evaluate(trade, {Request::Value}, carried_on_sofr(market.moved(keys[i], shift)), testing::sofr_csa())
                      .price;
        },
        0.0, 1e-6);
    EXPECT_NEAR(results.sensitivities->values()[i], reference, 1e-6 * std::fabs(reference) + 1e-6);
  }
}

TEST(EquityForwardPricer, RepeatedSensitivitiesRequestGetsTheSameMap) {
  const PricingContext context = equity_market().context();
  const auto once = evaluate(forward(4900.0), {Request::Sensitivities}, context).sensitivities;
  const auto twice = evaluate(forward(4900.0), {Request::Sensitivities, Request::Sensitivities}, context).sensitivities;
  // The maps are compared exactly, so a second request that added to the first result or changed
  // the order of the keys would fail.
  EXPECT_EQ(*once, *twice);
}

TEST(EquityForwardPricer, DeliveryOnTheEvaluationDateIsPricedAndTheDayBeforeIsNot) {
  const PricingContext context = equity_market().context();
  // The boundary is inclusive: delivery on the evaluation date still has a price, whereas an
  // option expiring that day is refused for having no time left.
  EXPECT_TRUE(evaluate(forward(5000.0, Side::LongReceive, kToday), {Request::Value}, context).price);
  expect_cv_error([&] { (void)evaluate(forward(5000.0, Side::LongReceive, kToday - 1), {Request::Value}, context); },
                  CvErrorKind::InvalidValue, "Invalid value error: Equity forward delivery precedes the evaluation date");
}

TEST(EquityForwardPricer, FailuresNameTheirCause) {
  auto no_spot = equity_market();
  no_spot.remove_fixing(kToday);
  auto no_own_curve = equity_market();
  no_own_curve.curves.pop_back();
  // Paired below with the market that has no spot. The expected message is about the strike, so
  // the terms must be checked before the fixing is looked up.
  const EquityForwardTrade infinite_strike(
      EquityForward("SPX-FWD", kSpx, std::numeric_limits<double>::infinity(), kDelivery, DayCounter::Actual360,
                    Currency::USD),
      kForwardNotional, testing::kEquityTradeDate, Side::LongReceive);
  // Made without MakeEquityForward, which would refuse it.
  const EquityForwardTrade negative_strike(
      EquityForward("SPX-FWD", kSpx, -5.0, kDelivery, DayCounter::Actual360, Currency::USD), kForwardNotional,
      testing::kEquityTradeDate, Side::LongReceive);
  // Each case brings its own requests because the missing spot is tested through the fair rate and
  // the others through the value.
  const struct {
    const char* name;
    EquityForwardTrade trade;
    testing::ClosedFormMarket market;
    std::vector<Request> requests;
    CvErrorKind kind;
    const char* text;
  } cases[] = {
      {"infinite strike", infinite_strike, no_spot, {Request::Value}, CvErrorKind::InvalidValue,
       "Invalid value error: Equity forward requires a finite strike and finite non-negative notional"},
      {"negative strike", negative_strike, equity_market(), {Request::Value}, CvErrorKind::InvalidValue,
       "Invalid value error: Strike must be finite and positive, got -5.0"},
      {"no spot fixing", forward(5000.0), no_spot, {Request::FairRate}, CvErrorKind::NotFound,
       "Not found error: Fixings of index EQ:SPX for date 2025-01-02 not found in fixings data."},
      {"no curve under the equity index", forward(5000.0), no_own_curve, {Request::Value}, CvErrorKind::NotFound,
       "Not found error: Discount curve not found for index EQ:SPX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No policy is passed, so the value needs the equity index's own curve; under the SOFR CSA the
    // market without that curve would price normally.
    expect_cv_error([&] { (void)evaluate(c.trade, c.requests, c.market.context()); }, c.kind, c.text);
    EXPECT_FALSE(Tape::is_recording());
  }
}

TEST(EquityForwardPricer, PolicyThatRefusesTheForwardLeavesNoRequest) {
  // A policy with no answer for the forward.
  class Refusing final : public DiscountPolicy {
   public:
    std::variant<MarketIndex, CvError> index_for(const Discountable&) const override {
      // The policy returns its error as a value and does not throw. The test expects the pricer's
      // own message about the missing request, not the text given here.
      return CvError::invalid_value("refused");
    }
    std::vector<MarketIndex> discount_indices() const override { return {}; }
  };
  // The market itself is complete and the trade valid, so the refusal by the policy is the only
  // cause of failure.
  expect_cv_error(
      [&] { (void)evaluate(forward(5000.0), {Request::Value}, equity_market().context(), std::make_unique<Refusing>()); },
      CvErrorKind::InvalidValue, "Invalid value error: Missing market data request");
}

}  // namespace equity_forward_pricer_test
}  // namespace corvane
