#include "pricers/equity/equity_forward_pricer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "instruments/equity/make_equity_forward.hpp"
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

EvaluationResults evaluate(const EquityForwardTrade& trade, std::vector<Request> requests,
                           const PricingContext& context, std::unique_ptr<DiscountPolicy> policy = nullptr) {
  return EquityForwardPricer(std::move(policy)).evaluate(trade, requests, context);
}

TEST(EquityForwardPricer, ValueIsTheCarriedForwardLessStrikeDiscounted) {
  const struct {
    const char* name;
    bool dividends;
    bool csa;
    Side side;
  } cases[] = {
      {"own curve, dividends", true, false, Side::LongReceive},
      {"own curve, no dividend curve", false, false, Side::LongReceive},
      {"SOFR CSA, short", true, true, Side::PayShort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto market = equity_market(c.dividends);
    const double p_eq = testing::curve_factor(market.curves, "SPXREPO", kDelivery);
    const double p_d = c.csa ? testing::curve_factor(market.curves, "SOFR", kDelivery) : p_eq;
    const double q = c.dividends ? testing::curve_factor(market.dividend_curves, "SPXDIV", kDelivery) : 1.0;
    const double forward_price = testing::kSpotToday * q / p_eq;
    const double sign = c.side == Side::LongReceive ? 1.0 : -1.0;
    const auto results = evaluate(forward(5000.0, c.side), {Request::Value, Request::FairRate}, market.context(),
                                  c.csa ? testing::sofr_csa() : nullptr);
    EXPECT_NEAR(*results.price, sign * kForwardNotional * (forward_price - 5000.0) * p_d, 1e-8);
    EXPECT_NEAR(*results.fair_rate, forward_price, 1e-10);
  }
}

TEST(EquityForwardPricer, ForwardStruckAtItsFairRateIsWorthZero) {
  for (const bool csa : {false, true}) {
    const PricingContext context = equity_market().context();
    const double fair = *evaluate(forward(1.0), {Request::FairRate}, context).fair_rate;
    EXPECT_NEAR(*evaluate(forward(fair), {Request::Value}, context, csa ? testing::sofr_csa() : nullptr).price, 0.0,
                1e-8);
  }
}

TEST(EquityForwardPricer, SensitivitiesMatchRepricingWithEachInputMoved) {
  const auto market = equity_market();
  for (const bool csa : {false, true}) {
    SCOPED_TRACE(csa);
    const auto trade = forward(4900.0, Side::PayShort);
    const auto results = evaluate(trade, {Request::Sensitivities}, market.context(), csa ? testing::sofr_csa() : nullptr);
    const auto& keys = results.sensitivities->instrument_keys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), "EQ:SPX"), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "SOFR 12M") != keys.end(), csa);
    testing::expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const PricingContext& c) {
      return *evaluate(trade, {Request::Value}, c, csa ? testing::sofr_csa() : nullptr).price;
    });
  }
}

// The market with its SOFR curve stored under EQ:SPX as well: one curve both carries the
// forward and discounts it under the SOFR CSA.
PricingContext carried_on_sofr(const testing::ClosedFormMarket& market) {
  PricingContext context = market.context();
  ConstructedElementStore elements = context.constructed_elements();
  const DiscountCurveElement& sofr = elements.discount_curves.at(testing::kSofrRate);
  elements.discount_curves.insert_or_assign(kSpx, DiscountCurveElement(kSpx, sofr.handle()));
  context.replace_constructed_elements(std::move(elements));
  return context;
}

TEST(EquityForwardPricer, CurveStoredUnderTwoIndicesIsReportedOnce) {
  const auto market = equity_market();
  const auto trade = forward(4900.0);
  const auto results = evaluate(trade, {Request::Sensitivities}, carried_on_sofr(market), testing::sofr_csa());
  const auto& keys = results.sensitivities->instrument_keys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "SOFR 12M"), 1);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    const double reference = central_difference(
        [&](double shift) {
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
  EXPECT_EQ(*once, *twice);
}

TEST(EquityForwardPricer, DeliveryOnTheEvaluationDateIsPricedAndTheDayBeforeIsNot) {
  const PricingContext context = equity_market().context();
  EXPECT_TRUE(evaluate(forward(5000.0, Side::LongReceive, kToday), {Request::Value}, context).price);
  expect_cv_error([&] { (void)evaluate(forward(5000.0, Side::LongReceive, kToday - 1), {Request::Value}, context); },
                  CvErrorKind::InvalidValue, "Invalid value error: Equity forward delivery precedes the evaluation date");
}

TEST(EquityForwardPricer, FailuresNameTheirCause) {
  auto no_spot = equity_market();
  no_spot.remove_fixing(kToday);
  auto no_own_curve = equity_market();
  no_own_curve.curves.pop_back();
  const EquityForwardTrade infinite_strike(
      EquityForward("SPX-FWD", kSpx, std::numeric_limits<double>::infinity(), kDelivery, DayCounter::Actual360,
                    Currency::USD),
      kForwardNotional, testing::kEquityTradeDate, Side::LongReceive);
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
      {"no spot fixing", forward(5000.0), no_spot, {Request::FairRate}, CvErrorKind::NotFound,
       "Not found error: Fixings of index EQ:SPX for date 2025-01-02 not found in fixings data."},
      {"no curve under the equity index", forward(5000.0), no_own_curve, {Request::Value}, CvErrorKind::NotFound,
       "Not found error: Discount curve not found for index EQ:SPX"},
      {"a kind it does not answer", forward(5000.0), equity_market(), {Request::Value, Request::YieldToMaturity},
       CvErrorKind::InvalidValue, "Invalid value error: Equity forward supports only Value, FairRate and Sensitivities"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)evaluate(c.trade, c.requests, c.market.context()); }, c.kind, c.text);
    EXPECT_FALSE(Tape::is_recording());
  }
}

TEST(EquityForwardPricer, PolicyThatRefusesTheForwardLeavesNoRequest) {
  // A policy with no answer for the forward.
  class Refusing final : public DiscountPolicy {
   public:
    std::variant<MarketIndex, CvError> index_for(const Discountable&) const override {
      return CvError::invalid_value("refused");
    }
    std::vector<MarketIndex> discount_indices() const override { return {}; }
  };
  expect_cv_error(
      [&] { (void)evaluate(forward(5000.0), {Request::Value}, equity_market().context(), std::make_unique<Refusing>()); },
      CvErrorKind::InvalidValue, "Invalid value error: Missing market data request");
}

}  // namespace equity_forward_pricer_test
}  // namespace corvane
