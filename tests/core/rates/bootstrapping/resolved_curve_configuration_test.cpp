/*
 * Resolves curve configurations against a small quote store dated 2025-01-15 and checks the
 * pillars, instruments, dependencies and error texts that come out. The fixture loads the quotes,
 * and each test builds a configuration from an index and a list of quote names. Tests that need a
 * finished curve go through a helper that resolves it, while those that study a failing resolution
 * call resolve themselves. Order matters: before resolve runs, asking for the reference date or
 * the dependencies throws.
 */
#include "rates/bootstrapping/resolved_curve_configuration.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "quotes/quote_store.hpp"
#include "rates/bootstrapping/bootstrap_discount_policy.hpp"
#include "support/expect_cv_error.hpp"
#include "support/mid_quote.hpp"

namespace corvane {
namespace {

// Only the index and the quote names vary between tests. Both are taken by value and moved on, so
// a test can pass temporaries or copies out of a case table.
CurveConfiguration configuration_of(MarketIndex index, std::vector<std::string> quotes) {
  return {std::move(index), DayCounter::Actual360, Interpolator::LogLinear, true, std::move(quotes)};
}

class CurveResolution : public ::testing::Test {
 protected:
  CurveResolution() {
    // 1Y and 12M are two spellings of one maturity, so a curve listing both gets two instruments
    // on 2026-01-22; the shared-date cases need this pair. The not-found cases need 7Y to stay out
    // of the list.
    for (const auto& [identifier, mid] : std::vector<std::pair<std::string, double>>{
             {"OIS_USD_SOFR_1Y", 0.0415},
             {"OIS_USD_SOFR_12M", 0.0415},
             {"OIS_USD_SOFR_2Y", 0.04045},
             {"OIS_USD_SOFR_5Y", 0.03998},
             {"FixedRateDeposit_USD_SOFR_3M", 0.04305},
             {"Future_USD_SOFR_M5", 95.82},
             {"Swap_EUR_EURIBOR3m_5Y", 0.0235},
             {"Swap_USD_TermSOFR3m_5Y", 0.0405},
             {"OIS_EUR_ESTR_2Y", 0.0218},
             {"FxForward_EURUSD_1Y_AnchorForwardPoints", 0.0185},
             {"CapFloor_USD_TermSOFR3m_5Y_ATM_Normal", 0.009},
         }) {
      store.add_quote(mid_quote(identifier, mid));
    }
  }

  // Returns a curve resolved at the mid level. A failing resolve throws out of this helper, so
  // tests that expect one build the curve themselves.
  ResolvedCurveConfiguration resolved(MarketIndex index, std::vector<std::string> quotes) const {
    ResolvedCurveConfiguration curve(configuration_of(std::move(index), std::move(quotes)));
    curve.resolve(store, Level::Mid, std::nullopt);
    return curve;
  }

  // Initialised before the constructor body, which adds quotes to it. GoogleTest builds a new
  // fixture for each test, so quotes added inside one test do not reach another.
  QuoteStore store{Date(2025, 1, 15)};
  // With this policy USD flows are discounted on SOFR and EUR flows on the EUR curve under USD
  // collateral, as the dependency table below spells out.
  BootstrapDiscountPolicy policy{MarketIndexKind::SOFR, Currency::USD};
};

TEST_F(CurveResolution, InstrumentsComeOutInPillarOrderWithTheirQuoteValues) {
  // The 5Y quote comes first in the input but has the latest pillar, so keeping the input order
  // would fail the checks below.
  const auto curve = resolved(MarketIndexKind::SOFR, {"OIS_USD_SOFR_5Y", "OIS_USD_SOFR_1Y", "OIS_USD_SOFR_2Y"});
  EXPECT_EQ(curve.pillar_labels(), (std::vector<std::string>{"OIS_USD_SOFR_1Y", "OIS_USD_SOFR_2Y", "OIS_USD_SOFR_5Y"}));
  const std::vector<Date> dates = curve.pillar_dates();
  // Fatal on a mismatch, because the following lines index three elements.
  ASSERT_EQ(dates.size(), 3u);
  EXPECT_LT(curve.reference_date(), dates[0]);
  EXPECT_LT(dates[0], dates[1]);
  EXPECT_LT(dates[1], dates[2]);
  ASSERT_NE(curve.instruments(), nullptr);
  // Index 2 holds the 5Y quote that was listed first, so its rate must have moved together with
  // its label during the ordering.
  EXPECT_DOUBLE_EQ((*curve.instruments())[2].value, 0.03998);
}

TEST_F(CurveResolution, AnUnresolvedConfigurationHasNoPillarsAndNoReferenceDate) {
  const ResolvedCurveConfiguration curve(configuration_of(MarketIndexKind::SOFR, {}));
  EXPECT_TRUE(curve.pillar_dates().empty());
  EXPECT_TRUE(curve.pillar_labels().empty());
  // The pillar getters answer an unresolved curve with empty lists, but there is no neutral date
  // to return, so this one throws.
  expect_cv_error([&] { (void)curve.reference_date(); }, CvErrorKind::ValueNotSet,
                  "Value not set error: Curve SOFR configuration not resolved");
  expect_cv_error([&] { (void)curve.dependencies(policy); }, CvErrorKind::ValueNotSet,
                  "Value not set error: Calibration instruments of curve SOFR not constructed.");
}

TEST_F(CurveResolution, BadQuotesFailNamingTheQuoteAndTheCurve) {
  // Has a value for one level only. Reading it at Bid must fail, and the reader's error comes back
  // wrapped with the quote and curve names under the Context kind.
  store.add_quote(Quote{QuoteDetails::parse("OIS_USD_SOFR_3Y"), QuoteLevels{0.04, std::nullopt, std::nullopt}});
  // The store accepts a NaN value; it is resolve that rejects it, which is why the error can name
  // the curve.
  store.add_quote(mid_quote("OIS_USD_SOFR_4Y", std::numeric_limits<double>::quiet_NaN()));
  // A clash is reported for the earliest shared date, not for the first repeat in the list. With
  // 2Y, 12M, 2Y, 1Y the 2Y repeat is complete at the third entry, yet the error names 12M and 1Y,
  // because 2026-01-22 comes before 2027-01-21. Within a clash the two names keep their list
  // order.
  const struct {
    std::string name;
    std::vector<std::string> quotes;
    Level level;
    CvErrorKind kind;
    std::string text;
  } cases[] = {
      {"absent from the store", {"OIS_USD_SOFR_1Y", "OIS_USD_SOFR_7Y"}, Level::Mid, CvErrorKind::NotFound,
       "Not found error: Quote OIS_USD_SOFR_7Y not found in quotes."},
      {"level not quoted", {"OIS_USD_SOFR_3Y"}, Level::Bid, CvErrorKind::Context,
       "reading Bid quote 'OIS_USD_SOFR_3Y' for curve SOFR: Not found error: No bid quote available"},
      {"value not a number", {"OIS_USD_SOFR_4Y"}, Level::Mid, CvErrorKind::InvalidValue,
       "Invalid value error: Quote 'OIS_USD_SOFR_4Y' for curve SOFR has a non-finite Mid value nan"},
      {"same quote twice", {"OIS_USD_SOFR_2Y", "OIS_USD_SOFR_2Y"}, Level::Mid, CvErrorKind::InvalidValue,
       "Invalid value error: Curve SOFR: quotes 'OIS_USD_SOFR_2Y' and 'OIS_USD_SOFR_2Y' share the pillar date "
       "2027-01-21"},
      {"two tenors, one date", {"OIS_USD_SOFR_12M", "OIS_USD_SOFR_2Y", "OIS_USD_SOFR_1Y"}, Level::Mid,
       CvErrorKind::InvalidValue,
       "Invalid value error: Curve SOFR: quotes 'OIS_USD_SOFR_12M' and 'OIS_USD_SOFR_1Y' share the pillar date "
       "2026-01-22"},
      // A repeated quote is not built again, yet it hides neither a later missing quote nor
      // an earlier shared date, and any number of repeats reads as two.
      {"repeat, then a missing quote", {"OIS_USD_SOFR_2Y", "OIS_USD_SOFR_2Y", "OIS_USD_SOFR_7Y"}, Level::Mid,
       CvErrorKind::NotFound, "Not found error: Quote OIS_USD_SOFR_7Y not found in quotes."},
      {"repeat after an earlier shared date", {"OIS_USD_SOFR_2Y", "OIS_USD_SOFR_12M", "OIS_USD_SOFR_2Y", "OIS_USD_SOFR_1Y"},
       Level::Mid, CvErrorKind::InvalidValue,
       "Invalid value error: Curve SOFR: quotes 'OIS_USD_SOFR_12M' and 'OIS_USD_SOFR_1Y' share the pillar date "
       "2026-01-22"},
      {"thousands of repeats", std::vector<std::string>(20000, "OIS_USD_SOFR_2Y"), Level::Mid,
       CvErrorKind::InvalidValue,
       "Invalid value error: Curve SOFR: quotes 'OIS_USD_SOFR_2Y' and 'OIS_USD_SOFR_2Y' share the pillar date "
       "2027-01-21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new curve for each case, since a failed resolve leaves earlier instruments in place and
    // the null check below would then see them.
    ResolvedCurveConfiguration curve(configuration_of(MarketIndexKind::SOFR, c.quotes));
    expect_cv_error([&] { curve.resolve(store, c.level, std::nullopt); }, c.kind, c.text);
    // The date is recorded before the first quote is read; no instruments are kept.
    EXPECT_EQ(curve.reference_date(), Date(2025, 1, 15));
    EXPECT_EQ(curve.instruments(), nullptr);
  }
}

TEST_F(CurveResolution, AFailedResolutionKeepsTheEarlierInstruments) {
  ResolvedCurveConfiguration curve(configuration_of(MarketIndexKind::SOFR, {"OIS_USD_SOFR_1Y"}));
  curve.resolve(store, Level::Mid, std::nullopt);

  // An empty store with a later date, so the lookup of the 1Y quote is certain to fail.
  const QuoteStore later(Date(2025, 2, 3));
  expect_cv_error([&] { curve.resolve(later, Level::Mid, std::nullopt); }, CvErrorKind::NotFound,
                  "Not found error: Quote OIS_USD_SOFR_1Y not found in quotes.");
  // After the failure the curve carries the new date next to instruments built for 2025-01-15.
  // Code that catches the error must not assume that the two belong together.
  EXPECT_EQ(curve.reference_date(), Date(2025, 2, 3));
  EXPECT_EQ(curve.pillar_labels(), std::vector<std::string>{"OIS_USD_SOFR_1Y"});
}

TEST_F(CurveResolution, DependenciesFollowTheLegsAndTheCollateralRule) {
  const MarketIndex sofr = MarketIndexKind::SOFR;
  const MarketIndex coll_eur = MarketIndex::collateral(Currency::EUR, Currency::USD);
  // The expected lists are compared in order. The curve being built is in each of them, since its
  // own instruments depend on it, and a curve that serves for both discounting and forwarding
  // appears once: SOFR OIS gives one entry, while the EURIBOR swap gives its discount curve and
  // then its forward curve. The cap adds no discount curve, so only its own index remains.
  const struct {
    std::string name;
    MarketIndex curve;
    std::string quote;
    std::vector<MarketIndex> expected;
  } cases[] = {
      {"SOFR OIS", sofr, "OIS_USD_SOFR_2Y", {sofr}},
      {"SOFR deposit", sofr, "FixedRateDeposit_USD_SOFR_3M", {sofr}},
      {"SOFR futures", sofr, "Future_USD_SOFR_M5", {sofr}},
      {"EUR swap on its forward curve", MarketIndexKind::EURIBOR3m, "Swap_EUR_EURIBOR3m_5Y",
       {coll_eur, MarketIndexKind::EURIBOR3m}},
      {"USD term swap", MarketIndexKind::TermSOFR3m, "Swap_USD_TermSOFR3m_5Y", {sofr, MarketIndexKind::TermSOFR3m}},
      {"EUR OIS", MarketIndexKind::ESTR, "OIS_EUR_ESTR_2Y", {coll_eur, MarketIndexKind::ESTR}},
      {"FX forward", coll_eur, "FxForward_EURUSD_1Y_AnchorForwardPoints", {coll_eur, sofr}},
      {"an option fixes nothing", MarketIndexKind::TermSOFR3m, "CapFloor_USD_TermSOFR3m_5Y_ATM_Normal",
       {MarketIndexKind::TermSOFR3m}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolved(c.curve, {c.quote}).dependencies(policy), c.expected);
  }
}

TEST_F(CurveResolution, ACurveWithoutQuotesHasNoDependenciesToGive) {
  // Resolving an empty list succeeds; the error comes only when dependencies are asked for. Its
  // kind is NotFound, where a curve that was never resolved gives ValueNotSet.
  const auto curve = resolved(MarketIndexKind::SOFR, {});
  expect_cv_error([&] { (void)curve.dependencies(policy); }, CvErrorKind::NotFound,
                  "Not found error: Curve for index SOFR has no calibration instruments.");
}

}  // namespace
}  // namespace corvane
