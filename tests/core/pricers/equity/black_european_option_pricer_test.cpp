/*
 * Tests the Black pricer for European equity options against a valuation worked out independently
 * from the test market's closed-form curves and surface. The helpers build a trade, run the pricer
 * under a SOFR CSA by default, and derive the expected forward, strike, surface key and price from
 * the same market object that supplies the context. The tests compare values, check which surface
 * nodes carry vega, and check symmetry between long and short and independence from the trade
 * date. Sensitivities are compared with repricing under moved inputs, and broken markets or trades
 * must fail with an exact message.
 */
#include "pricers/equity/black_european_option_pricer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "pricers/equity/equity_market.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
// A named namespace: test units compile eight to a unit, and helper names repeat.
namespace black_european_option_pricer_test {

using testing::equity_market;
using testing::kSpx;

// Lies between the 6M and 1Y points counted from the evaluation date 2025-01-02, which is why the
// vega test expects nodes at those two tenors.
const Date kExpiry(2025, 12, 19);
constexpr double kContracts = 100.0;

// Assembled as the Python class does: USD, Actual/360.
EquityEuropeanOptionTrade option(Strike strike, OptionType type, Side side = Side::LongReceive,
                                 Date expiry = kExpiry) {
  return {EquityEuropeanOption(strike, "SPX-OPT", kSpx, expiry, type, DayCounter::Actual360, Currency::USD),
          kContracts, testing::kEquityTradeDate, side};
}

// The pricer takes ownership of the policy and lives only for this call, so no state carries over
// from one evaluation to the next.
EvaluationResults evaluate(const EquityEuropeanOptionTrade& trade, std::vector<Request> requests,
                           const PricingContext& context, std::unique_ptr<DiscountPolicy> policy = testing::sofr_csa()) {
  return BlackEuropeanOptionPricer(std::move(policy)).evaluate(trade, requests, context);
}

// Forward as spot times dividend factor over SOFR factor, with a dividend factor of 1 when the
// market has no dividend curve. For example, a spot of 5000 with q = 0.99 and p = 0.96 gives
// 5156.25.
double forward_of(const testing::ClosedFormMarket& market, bool dividends) {
  const double p = testing::curve_factor(market.curves, "SOFR", kExpiry);
  const double q = dividends ? testing::curve_factor(market.dividend_curves, "SPXDIV", kExpiry) : 1.0;
  return testing::kSpotToday * q / p;
}

// The test's own strike for a rule (Relative(x) at F + x) and its key on a surface keyed as
// `keying`: the strike itself, or its offset from the forward.
std::pair<double, double> strike_and_key(const Strike& rule, double forward, SmileKeying keying) {
  // With a forward of 5050, Relative(-200) is struck at 4850. Its key is 4850 on a surface keyed
  // by strike and -200 on one keyed by offset.
  const double strike = rule.kind() == StrikeKind::Absolute ? rule.value()
                        : rule.kind() == StrikeKind::Atm    ? forward
                                                            : forward + rule.value();
  if (keying == SmileKeying::Strike) return {strike, strike};
  // Atm and Relative take the offset straight from the rule, because adding the forward and
  // subtracting it again could lose the last digits.
  const double offset = rule.kind() == StrikeKind::Atm        ? 0.0
                        : rule.kind() == StrikeKind::Relative ? rule.value()
                                                              : strike - forward;
  return {strike, offset};
}

// The test's own valuation from the evaluation date's spot, on the SOFR curve.
double expected_value(const testing::ClosedFormMarket& market, const Strike& rule, bool call, bool dividends) {
  const double p = testing::curve_factor(market.curves, "SOFR", kExpiry);
  const double forward = forward_of(market, dividends);
  const auto [strike, key] = strike_and_key(rule, forward, market.surfaces.front().keying);
  // The volatility is read at the key, while the Black formula below takes the strike; the two
  // differ on a surface keyed by offset.
  const double volatility = testing::surface_of(market.surfaces.front())->volatility_from_date(kExpiry, key).value();
  // Time runs from the evaluation date and not from the trade date: 2025-01-02 to 2025-12-19 is
  // 351 days, or 0.975 on Actual/360.
  const double time = DayCounter(DayCounter::Actual360).year_fraction(testing::kToday, kExpiry);
  return kContracts * p * testing::black_price(forward, strike, volatility, time, call);
}

// Copies a trade with another trade date and side, leaving instrument and notional alone, so that
// a difference in results can only come from those two.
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
      {"atm call", Strike::atm(), OptionType::Call, true},
      {"relative put", Strike::relative(-200.0), OptionType::Put, true},
      {"no dividend curve", Strike::absolute(5100.0), OptionType::Call, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The market is rebuilt for each case because the last one needs it without a dividend curve.
    const auto market = equity_market(c.dividends);
    const double value = *evaluate(option(c.strike, c.type), {Request::Value}, market.context()).price;
    // The tolerance is absolute and applies to the value of the whole position of 100 contracts.
    EXPECT_NEAR(value, expected_value(market, c.strike, c.type == OptionType::Call, c.dividends), 1e-7);
  }
}

// Every rule on both kinds of surface: the price struck where the rule says, the volatility
// read at that strike's key (the strike itself, or its offset from the forward), and the
// vega on the nodes around that key and no others.
TEST(BlackEuropeanOptionPricer, EachStrikeRuleReadsTheKeyItsSurfaceIsQuotedBy) {
  const Strike rules[] = {Strike::absolute(5100.0), Strike::atm(), Strike::relative(-200.0), Strike::relative(150.0)};
  for (const SmileKeying keying : {SmileKeying::Strike, SmileKeying::ForwardOffset}) {
    const auto market = equity_market(true, keying);
    const testing::SurfaceInputs& surface = market.surfaces.front();
    for (const Strike& rule : rules) {
      SCOPED_TRACE(rule.debug_string() + " keyed by " + std::string(keyed_by_text(keying)));
      const auto [strike, key] = strike_and_key(rule, forward_of(market, true), keying);
      // Value and sensitivities are requested together, so the price checked here comes from the
      // same evaluation as the vegas.
      const EvaluationResults results =
          evaluate(option(rule, OptionType::Call), {Request::Value, Request::Sensitivities}, market.context());
      EXPECT_NEAR(*results.price, expected_value(market, rule, true, true), 1e-9 * *results.price);
      std::vector<std::string> moved;
      for (std::size_t i = 0; i < results.sensitivities->values().size(); ++i) {
        const std::string& label = results.sensitivities->instrument_keys()[i];
        // The comparison with zero is exact on purpose: a node that took no part in the
        // interpolation must carry no vega at all, not merely a small one.
        if (label.starts_with("SPXVOL") && results.sensitivities->values()[i] != 0.0) moved.push_back(label);
      }
      std::vector<std::string> around = surface.labels_around(Period(6, TimeUnit::Months), Period(1, TimeUnit::Years), key);
      // Only the expected labels are sorted. The moved ones keep the order of the map's keys, so
      // the comparison also relies on the map listing its surface labels in sorted order.
      std::sort(around.begin(), around.end());
      EXPECT_EQ(moved, around) << "strike " << strike << ", key " << key;
    }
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
    // A positive long value keeps the next check from passing trivially with both prices at zero.
    EXPECT_GT(*held.price, 0.0);
    EXPECT_NEAR(*sold.price, -*held.price, 1e-10);
    // The values are compared by position, so the keys must agree in content and order first; the
    // assertion stops the test before a mismatched index is read.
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
  // The dates include New Year's Day, a leap day and one almost five years back, so a lookup of
  // the spot on the trade date would fail or give another value.
  for (const Date trade_date : {Date(2025, 1, 1), testing::kEquityTradeDate, Date(2024, 6, 28), Date(2020, 2, 29)}) {
    SCOPED_TRACE(trade_date.to_string());
    const EvaluationResults earlier = evaluate(traded_on(trade, trade_date, Side::LongReceive), requests, context);
    EXPECT_NEAR(*earlier.price, *today.price, 1e-12 * std::fabs(*today.price));
    ASSERT_EQ(earlier.sensitivities->instrument_keys(), today.sensitivities->instrument_keys());
    for (std::size_t i = 0; i < today.sensitivities->values().size(); ++i) {
      // The tolerance scales with the reference, so a sensitivity that is zero today must be
      // exactly zero for the earlier trade date too.
      EXPECT_NEAR(earlier.sensitivities->values()[i], today.sensitivities->values()[i],
                  1e-12 * std::fabs(today.sensitivities->values()[i]));
    }
  }
}

// A strike that follows the forward (Atm, Relative) moves with the spot and the curves, and
// so does its key on a surface keyed by strike (an absolute strike's on one keyed by
// offset): repricing with an input moved moves them all.
TEST(BlackEuropeanOptionPricer, SensitivitiesMatchRepricingWithEachInputMoved) {
  // Each of the three strike rules appears once per keying, so both the cases where the key is
  // fixed and those where it moves with the forward are covered.
  const struct {
    Strike rule;
    OptionType type;
    SmileKeying keying;
  } cases[] = {
      {Strike::absolute(5200.0), OptionType::Put, SmileKeying::Strike},
      {Strike::atm(), OptionType::Call, SmileKeying::Strike},
      {Strike::relative(-200.0), OptionType::Put, SmileKeying::Strike},
      {Strike::absolute(5200.0), OptionType::Put, SmileKeying::ForwardOffset},
      {Strike::atm(), OptionType::Call, SmileKeying::ForwardOffset},
      {Strike::relative(150.0), OptionType::Call, SmileKeying::ForwardOffset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule.debug_string() + " keyed by " + std::string(keyed_by_text(c.keying)));
    const auto market = equity_market(true, c.keying);
    const auto trade = option(c.rule, c.type);
    // The request is listed twice, so sensitivities accumulated once per request would come out
    // doubled and fail the comparison below.
    const auto results = evaluate(trade, {Request::Sensitivities, Request::Sensitivities}, market.context());
    const auto& keys = results.sensitivities->instrument_keys();
    // The comparison below is given only the reported map, so the spot, discount and dividend
    // labels are required here by name.
    for (const char* label : {"EQ:SPX", "SOFR 12M", "SPXDIV 12M"}) {
      EXPECT_NE(std::find(keys.begin(), keys.end(), label), keys.end()) << label;
    }
    // The equity index's own curve discounts nothing under the CSA.
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "SPXREPO 12M"), keys.end());
    // Repricing asks for the value alone and goes through the same helper, hence the same SOFR CSA
    // as the sensitivities it is compared with.
    testing::expect_sensitivities_match_repricing(*results.sensitivities, market, [&](const PricingContext& ctx) {
      return *evaluate(trade, {Request::Value}, ctx).price;
    });
  }
}

TEST(BlackEuropeanOptionPricer, PricesWithoutACurveUnderTheEquityIndex) {
  auto market = equity_market(false);
  // Relies on the curve under the equity index being the last one in the market. Removing another
  // would take away the SOFR curve that the pricer and the expected value both need.
  market.curves.pop_back();
  const double value =
      *evaluate(option(Strike::absolute(5100.0), OptionType::Call), {Request::Value}, market.context()).price;
  EXPECT_NEAR(value, expected_value(market, Strike::absolute(5100.0), true, false), 1e-7);
}

TEST(BlackEuropeanOptionPricer, FailuresNameTheirCause) {
  // Each broken market is a separate copy with one thing changed, so the error can be traced to
  // that change.
  auto no_spot = equity_market();
  no_spot.remove_fixing(testing::kToday);
  auto no_surface = equity_market();
  no_surface.surfaces.clear();
  auto normal_surface = equity_market();
  normal_surface.surfaces.front().type = VolatilityType::Normal;
  // Both expiry cases must give the same message: an expiry on 2025-01-02 has a time of zero, and
  // one on 2024-12-30 has a negative time.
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
    // The context is built inside the lambda, so an error raised while building the market is
    // checked in the same way as one raised by the pricer.
    expect_cv_error([&] { (void)evaluate(c.trade, {Request::Value}, c.market.context()); }, c.kind, c.text);
    // Checked after the exception has unwound: a failed evaluation must not leave a tape recording
    // behind it.
    EXPECT_FALSE(Tape::is_recording());
  }
}

}  // namespace black_european_option_pricer_test
}  // namespace corvane
