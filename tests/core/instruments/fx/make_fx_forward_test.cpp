/*
 * These tests cover building a currency forward, deliverable or not, and wrapping it in a trade.
 * The contract rate may be given as an outright price, as forward points or as both, and build()
 * demands at least one. Setters merely store what they get; build() looks for missing terms,
 * compares the currencies and dates and checks the numbers. The trade then adds a notional and a
 * side, and checks the notional itself.
 */
#include "instruments/fx/make_fx_forward.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

// Deliberately has no contract rate, so build() fails until a test adds a price or points.
MakeFxForward eurusd_3m() {
  return MakeFxForward()
      .with_identifier("EURUSD-3M")
      .with_delivery_date(Date(2024, 6, 19))
      .with_base_currency(Currency::EUR)
      .with_quote_currency(Currency::USD);
}

TEST(MakeFxForward, KeepsTheTermsAnFxPricerReads) {
  // A price alone is enough, and the points then stay empty rather than being worked out from it.
  const FxForward f = eurusd_3m().with_forward_price(1.0875).build();
  EXPECT_EQ(f.identifier(), "EURUSD-3M");
  EXPECT_EQ(f.base_currency(), Currency::EUR);
  EXPECT_EQ(f.quote_currency(), Currency::USD);
  EXPECT_EQ(f.delivery_date(), Date(2024, 6, 19));
  EXPECT_EQ(f.forward_price(), 1.0875);
  EXPECT_FALSE(f.forward_points().has_value());
  EXPECT_FALSE(f.non_deliverable());
  EXPECT_FALSE(f.settlement_currency().has_value());
  EXPECT_EQ(f.day_counter(), DayCounter(DayCounter::Actual360));

  // When both are given, both are kept as they are; neither replaces the other.
  const FxForward both = eurusd_3m().with_forward_price(1.0875).with_forward_points(0.0042).build();
  EXPECT_EQ(both.forward_price(), 1.0875);
  EXPECT_EQ(both.forward_points(), 0.0042);

  const FxForwardTrade trade(both, 5e6, Date(2024, 3, 15), Side::PayShort);
  EXPECT_EQ(trade.notional(), 5e6);
  EXPECT_EQ(trade.side(), Side::PayShort);
  EXPECT_EQ(trade.instrument().forward_points(), 0.0042);
}

TEST(MakeFxForward, NonDeliverableForwardFixesOnOrBeforeDelivery) {
  // Fixing on the delivery date itself is the latest allowed. Negative points are valid, since the
  // quote may lie below spot.
  const FxForward ndf =
      eurusd_3m().with_forward_points(-0.002).with_non_deliverable(Currency::USD, Date(2024, 6, 19)).build();
  EXPECT_TRUE(ndf.non_deliverable());
  EXPECT_EQ(ndf.settlement_currency(), Currency::USD);
  EXPECT_EQ(ndf.fixing_date(), Date(2024, 6, 19));

  // One day after delivery is too late. The date is judged in build(), not in the setter, which is
  // why the same bad date does no harm below once the terms are dropped.
  expect_cv_error([] { (void)eurusd_3m().with_forward_points(0.0).with_non_deliverable(Currency::USD, Date(2024, 6, 20)).build(); },
                  CvErrorKind::InvalidValue, "Invalid value error: NDF fixing date cannot be after delivery date");
  // Setting the forward deliverable again drops the NDF terms.
  EXPECT_FALSE(eurusd_3m()
                   .with_forward_points(0.0)
                   .with_non_deliverable(Currency::USD, Date(2024, 6, 20))
                   .with_deliverable()
                   .build()
                   .non_deliverable());
}

TEST(MakeFxForward, ReportsTheFirstMissingSettingInOrder) {
  // Each row supplies one more setting than the row before, so the error must move on to the next
  // name. The last has everything but a contract rate, and either form would satisfy it.
  const struct {
    std::string expected;
    std::function<MakeFxForward()> builder;
  } cases[] = {
      {"Identifier", [] { return MakeFxForward(); }},
      {"Delivery date", [] { return MakeFxForward().with_identifier("x"); }},
      {"Base currency", [] { return MakeFxForward().with_identifier("x").with_delivery_date(Date(2024, 6, 19)); }},
      {"Quote currency",
       [] { return MakeFxForward().with_identifier("x").with_delivery_date(Date(2024, 6, 19)).with_base_currency(Currency::EUR); }},
      {"Either forward price or forward points", [] { return eurusd_3m(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // A missing setting has its own error kind, distinct from the one for a bad value.
    expect_cv_error([&] { (void)c.builder().build(); }, CvErrorKind::ValueNotSet, "Value not set error: " + c.expected);
  }
}

TEST(MakeFxForward, RefusesOneCurrencyOnBothSidesAsAnFxOptionDoes) {
  // Reported once both currencies are known, before the contract rate is looked for.
  const MakeFxForward usd_usd =
      MakeFxForward().with_identifier("X").with_delivery_date(Date(2026, 1, 15)).with_base_currency(Currency::USD);
  // The second builder has no contract rate either, yet must fail on the currencies; this fixes
  // the order of the two checks. Both start from the same const builder, which with_quote_currency
  // leaves unchanged.
  for (const MakeFxForward& builder : {usd_usd.with_quote_currency(Currency::USD).with_forward_points(0.001),
                                       usd_usd.with_quote_currency(Currency::USD)}) {
    expect_cv_error([&] { (void)builder.build(); }, CvErrorKind::InvalidValue,
                    "Invalid value error: FxPair: base and quote must differ, got USD/USD");
  }
}

TEST(MakeFxForward, RefusesPricesThatAreNoNumbers) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // A price must be above zero, while points need just be finite. The last row has a good price
  // and bad points: the points are checked even though the price alone would do.
  const struct {
    MakeFxForward builder;
    std::string text;
  } cases[] = {
      {eurusd_3m().with_forward_price(nan), "Forward price must be finite and positive, got NaN"},
      {eurusd_3m().with_forward_price(0.0), "Forward price must be finite and positive, got 0.0"},
      {eurusd_3m().with_forward_price(-1.1), "Forward price must be finite and positive, got -1.1"},
      {eurusd_3m().with_forward_points(inf), "Forward points must be finite, got inf"},
      {eurusd_3m().with_forward_price(1.1).with_forward_points(nan), "Forward points must be finite, got NaN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { (void)c.builder.build(); }, CvErrorKind::InvalidValue, "Invalid value error: " + c.text);
  }
}

TEST(FxForwardTrade, RefusesANotionalThatIsNoSize) {
  const FxForward f = eurusd_3m().with_forward_price(1.0875).build();
  // A short position is expressed by the side, so a negative notional is refused like zero.
  for (double notional : {0.0, -1e6, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(notional);
    try {
      (void)FxForwardTrade(f, notional, Date(2024, 3, 15), Side::LongReceive);
      ADD_FAILURE() << "accepted";
    } catch (const CvError& e) {
      EXPECT_EQ(e.kind(), CvErrorKind::InvalidValue);
      // rfind with position 0 matches only at the start of the text, making this a prefix test.
      // The number that follows differs from case to case and is left unchecked.
      EXPECT_EQ(e.text().rfind("Invalid value error: Notional must be finite and positive, got ", 0), 0u) << e.text();
    }
  }
}

}  // namespace
}  // namespace corvane
