#include "pricers/equity/black_european_option_pricer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pricers/equity/equity_market.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
// A named namespace: test units compile eight to a unit, and helper names repeat.
namespace black_european_option_pricer_test {

using testing::equity_market;
using testing::kSpx;

const Date kExpiry(2025, 12, 19);
constexpr double kContracts = 100.0;

// Assembled as the Python class does: USD, Actual/360.
EquityEuropeanOptionTrade option(Strike strike, OptionType type, Side side = Side::LongReceive,
                                 Date expiry = kExpiry) {
  return {EquityEuropeanOption(strike, "SPX-OPT", kSpx, expiry, type, DayCounter::Actual360, Currency::USD),
          kContracts, testing::kEquityTradeDate, side};
}

EvaluationResults evaluate(const EquityEuropeanOptionTrade& trade, std::vector<Request> requests,
                           const PricingContext& context, std::unique_ptr<DiscountPolicy> policy = testing::sofr_csa()) {
  return BlackEuropeanOptionPricer(std::move(policy)).evaluate(trade, requests, context);
}

// The test's own valuation from the evaluation date's spot, on the SOFR curve.
double expected_value(const testing::ClosedFormMarket& market, const Strike& strike, bool call, bool dividends) {
  const double p = testing::curve_factor(market.curves, "SOFR", kExpiry);
  const double q = dividends ? testing::curve_factor(market.dividend_curves, "SPXDIV", kExpiry) : 1.0;
  const double forward = testing::kSpotToday * q / p;
  const double black_strike = strike.kind() == StrikeKind::Absolute ? strike.value()
                              : strike.kind() == StrikeKind::Atm    ? forward
                                                                    : forward + strike.value();
  const double key = strike.kind() == StrikeKind::Atm ? 0.0 : strike.value();
  const double volatility = testing::surface_of(market.surfaces.front())->volatility_from_date(kExpiry, key).value();
  const double time = DayCounter(DayCounter::Actual360).year_fraction(testing::kToday, kExpiry);
  return kContracts * p * testing::black_price(forward, black_strike, volatility, time, call);
}

EquityEuropeanOptionTrade traded_on(const EquityEuropeanOptionTrade& trade, Date trade_date, Side side) {
  return {trade.instrument(), trade.notional(), trade_date, side};
}

TEST(BlackEuropeanOptionPricer, ValueMatchesBlackOnTheCarriedForward) {
  const struct {
    const char* name;
    Strike strike;
    OptionType type;
    bool dividends;
  } cases[] = {
      {"absolute call", Strike::absolute(5100.0), OptionType::Call, true},
      {"absolute put", Strike::absolute(4700.0), OptionType::Put, true},
      {"atm call at key 0", Strike::atm(), OptionType::Call, true},
      {"relative put", Strike::relative(-200.0), OptionType::Put, true},
      {"no dividend curve", Strike::absolute(5100.0), OptionType::Call, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto market = equity_market(c.dividends);
    const double value = *evaluate(option(c.strike, c.type), {Request::Value}, market.context()).price;
    EXPECT_NEAR(value, expected_value(market, c.strike, c.type == OptionType::Call, c.dividends), 1e-7);
  }
}

TEST(BlackEuropeanOptionPricer, ShortPositionIsTheNegatedLongOneInValueAndEverySensitivity) {
  const PricingContext context = equity_market().context();
  const struct {
    const char* name;
    EquityEuropeanOptionTrade trade;
  } cases[] = {{"absolute call", option(Strike::absolute(5000.0), OptionType::Call)},
               {"atm put", option(Strike::atm(), OptionType::Put)},
               {"relative call", option(Strike::relative(150.0), OptionType::Call)}};
  for (const auto& [name, trade] : cases) {
    SCOPED_TRACE(name);
    const std::vector<Request> requests = {Request::Value, Request::Sensitivities};
    const EvaluationResults held = evaluate(trade, requests, context);
    const EvaluationResults sold = evaluate(traded_on(trade, trade.trade_date(), Side::PayShort), requests, context);
    EXPECT_GT(*held.price, 0.0);
    EXPECT_NEAR(*sold.price, -*held.price, 1e-10);
    ASSERT_EQ(sold.sensitivities->instrument_keys(), held.sensitivities->instrument_keys());
    for (std::size_t i = 0; i < held.sensitivities->values().size(); ++i) {
      SCOPED_TRACE(held.sensitivities->instrument_keys()[i]);
      EXPECT_NEAR(sold.sensitivities->values()[i], -held.sensitivities->values()[i], 1e-10);
    }
  }
}

TEST(BlackEuropeanOptionPricer, ValueAndSensitivitiesDoNotDependOnTheTradeDate) {
  // The market holds a spot on 2024-12-27 other than today's and none on the other days: a
  // position dealt on any of them is worth what one dealt today is worth.
  const PricingContext context = equity_market().context();
  const auto trade = option(Strike::absolute(5100.0), OptionType::Call);
  const std::vector<Request> requests = {Request::Value, Request::Sensitivities};
  const EvaluationResults today = evaluate(traded_on(trade, testing::kToday, Side::LongReceive), requests, context);
  for (const Date trade_date : {Date(2025, 1, 1), testing::kEquityTradeDate, Date(2024, 6, 28), Date(2020, 2, 29)}) {
    SCOPED_TRACE(trade_date.to_string());
    const EvaluationResults earlier = evaluate(traded_on(trade, trade_date, Side::LongReceive), requests, context);
    EXPECT_NEAR(*earlier.price, *today.price, 1e-12 * std::fabs(*today.price));
    ASSERT_EQ(earlier.sensitivities->instrument_keys(), today.sensitivities->instrument_keys());
    for (std::size_t i = 0; i < today.sensitivities->values().size(); ++i) {
      EXPECT_NEAR(earlier.sensitivities->values()[i], today.sensitivities->values()[i],
                  1e-12 * std::fabs(today.sensitivities->values()[i]));
    }
  }
}

TEST(BlackEuropeanOptionPricer, SensitivitiesMatchRepricingWithEachInputMoved) {
  const auto market = equity_market();
  const auto trade = option(Strike::absolute(5200.0), OptionType::Put);
  const auto results = evaluate(trade, {Request::Sensitivities, Request::Sensitivities}, market.context());
  const auto& keys = results.sensitivities->instrument_keys();
  for (const char* label : {"EQ:SPX", "SOFR 12M", "SPXDIV 12M"}) {
    EXPECT_NE(std::find(keys.begin(), keys.end(), label), keys.end()) << label;
  }
  // The equity index's own curve discounts nothing under the CSA.
  EXPECT_EQ(std::find(keys.begin(), keys.end(), "SPXREPO 12M"), keys.end());
  testing::expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const PricingContext& c) {
    return *evaluate(trade, {Request::Value}, c).price;
  });
}

TEST(BlackEuropeanOptionPricer, PricesWithoutACurveUnderTheEquityIndex) {
  auto market = equity_market(false);
  market.curves.pop_back();
  const double value =
      *evaluate(option(Strike::absolute(5100.0), OptionType::Call), {Request::Value}, market.context()).price;
  EXPECT_NEAR(value, expected_value(market, Strike::absolute(5100.0), true, false), 1e-7);
}

TEST(BlackEuropeanOptionPricer, FailuresNameTheirCause) {
  auto no_spot = equity_market();
  no_spot.remove_fixing(testing::kToday);
  auto no_surface = equity_market();
  no_surface.surfaces.clear();
  auto normal_surface = equity_market();
  normal_surface.surfaces.front().type = VolatilityType::Normal;
  const struct {
    const char* name;
    EquityEuropeanOptionTrade trade;
    testing::ClosedFormMarket market;
    CvErrorKind kind;
    const char* text;
  } cases[] = {
      {"no spot on the evaluation date", option(Strike::atm(), OptionType::Call), no_spot, CvErrorKind::NotFound,
       "Not found error: Fixings of index EQ:SPX for date 2025-01-02 not found in fixings data."},
      {"no surface", option(Strike::atm(), OptionType::Call), no_surface, CvErrorKind::NotFound,
       "Not found error: Volatility surface not found for index EQ:SPX"},
      {"zero strike", option(Strike::absolute(0.0), OptionType::Put), equity_market(), CvErrorKind::InvalidValue,
       "Invalid value error: strike must be positive"},
      {"expiry on the evaluation date", option(Strike::atm(), OptionType::Put, Side::LongReceive, testing::kToday),
       equity_market(), CvErrorKind::InvalidValue, "Invalid value error: time to expiry must be positive"},
      {"expiry after the trade date but before the evaluation date",
       option(Strike::atm(), OptionType::Put, Side::LongReceive, Date(2024, 12, 30)), equity_market(),
       CvErrorKind::InvalidValue, "Invalid value error: time to expiry must be positive"},
      {"surface quoted in normal volatilities", option(Strike::absolute(5100.0), OptionType::Call), normal_surface,
       CvErrorKind::InvalidValue,
       "Invalid value error: Volatility surface for index EQ:SPX is quoted as Normal volatilities; equity options "
       "are valued with Black volatilities"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)evaluate(c.trade, {Request::Value}, c.market.context()); }, c.kind, c.text);
    EXPECT_FALSE(Tape::is_recording());
  }
}

}  // namespace black_european_option_pricer_test
}  // namespace corvane
