/*
 * These tests check the builders of European options on currency pairs and on equities: what they
 * derive, what they require and which strikes they refuse. The two share one file because they
 * apply the same strike rule with the same messages, and one test runs both over a single table.
 * Settings are collected first and judged in build(), which reports the first one missing in a
 * fixed order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "instruments/equity/make_equity_european_option.hpp"
#include "instruments/fx/make_fx_european_option.hpp"
#include "instruments/required_settings_testing.hpp"

namespace corvane {
namespace {

// A complete call option that builds as it is. The day counter is left out, so the tests see the
// default. The pair is a setting of its own, given besides the two currencies.
MakeFxEuropeanOption eurusd_call() {
  return MakeFxEuropeanOption()
      .with_identifier("EURUSD-C-1.10")
      .with_expiry_date(Date(2024, 9, 19))
      .with_strike(Strike::absolute(1.10))
      .with_option_type(OptionType::Call)
      .with_base_currency(Currency::EUR)
      .with_quote_currency(Currency::USD)
      .with_fx_pair(FxPair(Currency::EUR, Currency::USD));
}

TEST(MakeFxEuropeanOption, IndexIsThePairAndTheYearFractionActual360) {
  const FxEuropeanOption o = eurusd_call().build();
  // No index was set; the builder derives it from the pair, and pair() reads it back out of the
  // index.
  EXPECT_EQ(o.market_index(), MarketIndex::fx_pair(FxPair(Currency::EUR, Currency::USD)));
  EXPECT_EQ(o.pair(), FxPair(Currency::EUR, Currency::USD));
  EXPECT_EQ(o.day_counter(), DayCounter(DayCounter::Actual360));
  EXPECT_EQ(o.strike(), Strike::absolute(1.10));
  // Calls the constructor directly to get an option the builder would not make, one on an interest
  // rate index. Construction succeeds, and the mismatch shows when pair() finds no pair in the
  // index.
  const FxEuropeanOption odd(Strike::atm(), "x", MarketIndexKind::SOFR, Date(2024, 9, 19), OptionType::Put,
                             DayCounter::Actual365, Currency::EUR, Currency::USD);
  expect_cv_error([&] { (void)odd.pair(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Invalid Market Index for FXEuropeanOption");
}

TEST(MakeFxEuropeanOption, ReportsTheFirstMissingSettingInOrder) {
  using B = MakeFxEuropeanOption;
  // The pair is still required once both currencies are known; it is not put together from them.
  expect_required_in_order<B>(
      B(), {{"Identifier", [](const B& b) { return b.with_identifier("x"); }},
            {"Expiry date", [](const B& b) { return b.with_expiry_date(Date(2024, 9, 19)); }},
            {"Strike", [](const B& b) { return b.with_strike(Strike::atm()); }},
            {"Option type", [](const B& b) { return b.with_option_type(OptionType::Put); }},
            {"Base currency", [](const B& b) { return b.with_base_currency(Currency::EUR); }},
            {"Quote currency", [](const B& b) { return b.with_quote_currency(Currency::USD); }},
            {"FX pair", [](const B& b) { return b.with_fx_pair(FxPair(Currency::EUR, Currency::USD)); }}});
}

TEST(EuropeanOptions, RefuseStrikesALognormalUnderlyingCannotReach) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Lacks just the strike, which the loop adds. The builder is const and with_strike returns a
  // changed one, so no strike carries over to the next case.
  const MakeEquityEuropeanOption sx5e = MakeEquityEuropeanOption()
                                            .with_identifier("SX5E-C-5000")
                                            .with_market_index(MarketIndex::equity("SX5E"))
                                            .with_expiry_date(Date(2024, 12, 20))
                                            .with_option_type(OptionType::Call)
                                            .with_currency(Currency::EUR);
  // An absolute strike is a price level and must be above zero. A relative one is an offset, so
  // -0.05 is fine and finiteness is the sole demand.
  const struct {
    Strike strike;
    const char* error;  // null: accepted
  } cases[] = {
      {Strike::absolute(0.0), "Strike must be finite and positive, got 0.0"},
      {Strike::absolute(-1.0), "Strike must be finite and positive, got -1.0"},
      {Strike::absolute(nan), "Strike must be finite and positive, got NaN"},
      {Strike::relative(nan), "Strike must be finite, got NaN"},
      {Strike::relative(-0.05), nullptr},
      {Strike::atm(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strike.debug_string());
    if (c.error == nullptr) {
      EXPECT_NO_THROW((void)eurusd_call().with_strike(c.strike).build());
      EXPECT_NO_THROW((void)sx5e.with_strike(c.strike).build());
    } else {
      const std::string text = std::string("Invalid value error: ") + c.error;
      // Both builders must give the identical text, so a change to the strike rule has to reach
      // both.
      expect_cv_error([&] { (void)eurusd_call().with_strike(c.strike).build(); }, CvErrorKind::InvalidValue, text);
      expect_cv_error([&] { (void)sx5e.with_strike(c.strike).build(); }, CvErrorKind::InvalidValue, text);
    }
  }
}

TEST(MakeEquityEuropeanOption, LeavesTheDiscountCurveToThePolicy) {
  const EquityEuropeanOption o = MakeEquityEuropeanOption()
                                     .with_identifier("SX5E-P-4500")
                                     .with_market_index(MarketIndex::equity("SX5E"))
                                     .with_expiry_date(Date(2024, 12, 20))
                                     .with_strike(Strike::absolute(4500.0))
                                     .with_option_type(OptionType::Put)
                                     .with_currency(Currency::EUR)
                                     .build();
  EXPECT_EQ(o.asset_class(), AssetClass::Equity);
  // An empty discount index means the option does not choose a curve itself.
  EXPECT_EQ(o.discount_index(), std::nullopt);
  EXPECT_EQ(o.currency(), Currency::EUR);
  EXPECT_EQ(o.day_counter(), DayCounter(DayCounter::Actual360));
  using B = MakeEquityEuropeanOption;
  // Compared with the currency option, the market index is set directly and comes second, and
  // there is one currency in place of two and a pair.
  expect_required_in_order<B>(
      B(), {{"Identifier", [](const B& b) { return b.with_identifier("x"); }},
            {"Market index", [](const B& b) { return b.with_market_index(MarketIndex::equity("SX5E")); }},
            {"Expiry date", [](const B& b) { return b.with_expiry_date(Date(2024, 12, 20)); }},
            {"Strike", [](const B& b) { return b.with_strike(Strike::absolute(4500.0)); }},
            {"Option type", [](const B& b) { return b.with_option_type(OptionType::Put); }},
            {"Currency", [](const B& b) { return b.with_currency(Currency::EUR); }}});
}

}  // namespace
}  // namespace corvane
