/*
 * Checks the builder for equity forwards: the values it passes on, the defaults it fills in and
 * the settings it insists on. The helper sx5e returns a complete builder, and a test that needs a
 * variation overrides one setting before calling build. Missing settings are reported one at a
 * time in a fixed order, and a strike that is not finite and positive is refused.
 */
#include "instruments/equity/make_equity_forward.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

// Returned unbuilt, so a later call such as with_strike replaces the value given here.
MakeEquityForward sx5e() {
  return MakeEquityForward()
      .with_identifier("SX5E-MAR25")
      .with_market_index(MarketIndex::equity("SX5E"))
      .with_delivery_date(Date(2025, 3, 21))
      .with_strike(4800.0)
      .with_currency(Currency::EUR);
}

TEST(MakeEquityForward, DiscountsOnItsOwnIndex) {
  const EquityForward f = sx5e().build();
  EXPECT_EQ(f.identifier(), "SX5E-MAR25");
  EXPECT_EQ(f.market_index(), MarketIndex::equity("SX5E"));
  EXPECT_EQ(f.strike(), 4800.0);
  EXPECT_EQ(f.delivery_date(), Date(2025, 3, 21));
  // The helper sets no day counter, so Actual360 is the builder's default.
  EXPECT_EQ(f.day_counter(), DayCounter(DayCounter::Actual360));
  const Discountable& d = f;
  EXPECT_EQ(d.asset_class(), AssetClass::Equity);
  // No discount index is given either; the forward reports its underlying's index in that role.
  EXPECT_EQ(d.discount_index(), MarketIndex::equity("SX5E"));
  EXPECT_EQ(d.currency(), Currency::EUR);
  const EquityForwardTrade trade(f, 100.0, Date(2024, 3, 1), Side::LongReceive);
  EXPECT_EQ(trade.instrument().strike(), 4800.0);
}

// The index kind is not restricted to equity: an FX pair replaces SX5E and is kept unchanged.
TEST(MakeEquityForward, AcceptsAnyUnderlyingIndex) {
  const MarketIndex pair = MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD));
  EXPECT_EQ(sx5e().with_market_index(pair).build().market_index(), pair);
}

TEST(MakeEquityForward, ReportsTheFirstMissingSettingInOrder) {
  // Each row leaves out the expected setting and at least everything checked after it, apart from
  // the second, which has a strike but no market index or delivery date. It must still name the
  // market index, so the order comes from the builder's checks and not from the order of the
  // calls.
  const struct {
    std::string expected;
    // The lambdas have different types, so std::function is needed to hold them in one array.
    std::function<MakeEquityForward()> builder;
  } cases[] = {
      {"Identifier", [] { return MakeEquityForward(); }},
      {"Market index", [] { return MakeEquityForward().with_identifier("x").with_strike(1.0); }},
      {"Delivery date", [] { return MakeEquityForward().with_identifier("x").with_market_index(MarketIndex::equity("A")); }},
      {"Strike",
       [] {
         return MakeEquityForward().with_identifier("x").with_market_index(MarketIndex::equity("A")).with_delivery_date(
             Date(2025, 1, 2));
       }},
      {"Currency",
       [] {
         return MakeEquityForward()
             .with_identifier("x")
             .with_market_index(MarketIndex::equity("A"))
             .with_delivery_date(Date(2025, 1, 2))
             .with_strike(1.0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    expect_cv_error([&] { (void)c.builder().build(); }, CvErrorKind::ValueNotSet, "Value not set error: " + c.expected);
  }
}

TEST(MakeEquityForward, RefusesAStrikeThatIsNoPrice) {
  // Zero is refused along with negative values, so the bound is strict. Infinity is positive and
  // needs the separate finiteness condition.
  const struct {
    double strike;
    const char* text;
  } cases[] = {
      {std::numeric_limits<double>::infinity(), "Invalid value error: Strike must be finite and positive, got inf"},
      {0.0, "Invalid value error: Strike must be finite and positive, got 0.0"},
      {-5.0, "Invalid value error: Strike must be finite and positive, got -5.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Both calls sit inside the lambda, so the test holds whether the setter or build raises the
    // error.
    expect_cv_error([&] { (void)sx5e().with_strike(c.strike).build(); }, CvErrorKind::InvalidValue, c.text);
  }
}

}  // namespace
}  // namespace corvane
