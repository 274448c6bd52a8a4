/*
 * Checks the order in which curves are to be bootstrapped, given what each one's instruments read.
 * Each test fills a map of curve configurations resolved against a small quote store, then asks
 * for the order under a USD SOFR discount policy. The result is either a list with every needed
 * curve ahead of its users, or an error whose full text is compared. No curve is solved here.
 */
#include "rates/bootstrapping/dependency_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quotes/quote_store.hpp"
#include "rates/bootstrapping/bootstrap_discount_policy.hpp"
#include "rates/bootstrapping/resolved_curve_configuration.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

class DependencyOrder : public ::testing::Test {
 protected:
  DependencyOrder() {
    for (const std::string identifier :
         {"OIS_USD_SOFR_1Y", "OIS_USD_SOFR_2Y", "Swap_USD_TermSOFR3m_5Y", "OIS_EUR_ESTR_2Y", "OIS_EUR_ESTR_5Y",
          "FxForward_EURUSD_1Y_AnchorForwardPoints", "Swap_EUR_EURIBOR3m_5Y"}) {
      // One mid of 0.02 serves swaps and forward points alike, since the tests compare only orders
      // and error texts, never rates.
      store.add_quote(Quote{QuoteDetails::parse(identifier), QuoteLevels{0.02, std::nullopt, std::nullopt}});
    }
  }

  void configure(MarketIndex index, std::vector<std::string> quotes) {
    ResolvedCurveConfiguration curve(
        CurveConfiguration{index, DayCounter::Actual360, Interpolator::LogLinear, true, std::move(quotes)});
    curve.resolve(store, Level::Mid, std::nullopt);
    // Configuring an index a second time replaces its earlier curve, where emplace would keep the
    // old one.
    curves.insert_or_assign(index, std::move(curve));
  }

  std::vector<MarketIndex> order() const { return dependency_order(curves, policy); }

  QuoteStore store{Date(2025, 1, 15)};
  BootstrapDiscountPolicy policy{MarketIndexKind::SOFR, Currency::USD};
  std::unordered_map<MarketIndex, ResolvedCurveConfiguration> curves;
  const MarketIndex coll_eur = MarketIndex::collateral(Currency::EUR, Currency::USD);
};

TEST_F(DependencyOrder, NeededCurvesComeFirstAndFreeCurvesByDisplayText) {
  // No curves is a valid input and gives an empty order, not an error.
  EXPECT_TRUE(order().empty());
  configure(MarketIndexKind::SOFR, {"OIS_USD_SOFR_1Y", "OIS_USD_SOFR_2Y"});
  EXPECT_EQ(order(), std::vector<MarketIndex>{MarketIndexKind::SOFR});

  // ESTR goes in before the collateral curve it is discounted on, so insertion order alone could
  // not give the expected result.
  configure(MarketIndexKind::ESTR, {"OIS_EUR_ESTR_2Y", "OIS_EUR_ESTR_5Y"});
  configure(MarketIndexKind::TermSOFR3m, {"Swap_USD_TermSOFR3m_5Y"});
  configure(coll_eur, {"FxForward_EURUSD_1Y_AnchorForwardPoints"});
  // SOFR frees COLL:EUR/USD and TermSOFR3m; COLL:EUR/USD sorts first and frees ESTR, which
  // then sorts before TermSOFR3m. The same in every run, whatever the hash order.
  const std::vector<MarketIndex> expected{MarketIndexKind::SOFR, coll_eur, MarketIndexKind::ESTR,
                                          MarketIndexKind::TermSOFR3m};
  EXPECT_EQ(order(), expected);
}

TEST_F(DependencyOrder, AMissingCurveIsNamedAsTheOneToAdd) {
  configure(MarketIndexKind::SOFR, {"OIS_USD_SOFR_1Y"});
  // SOFR is present, so the collateral curve that discounts EUR swaps is the one gap the error can
  // name.
  configure(MarketIndexKind::EURIBOR3m, {"Swap_EUR_EURIBOR3m_5Y"});
  expect_cv_error([&] { (void)order(); }, CvErrorKind::NotFound,
                  "Not found error: Curve EURIBOR3m requires COLL:EUR/USD for discounting but no curve "
                  "configuration was provided for it. Add market data (pillars) and configuration for COLL:EUR/USD.");
}

TEST_F(DependencyOrder, CurvesNeedingEachOtherAreACycleNamedByItsCurves) {
  struct Curve {
    MarketIndex index;
    std::vector<std::string> quotes;
  };
  const MarketIndex sofr = MarketIndexKind::SOFR;
  const MarketIndex estr = MarketIndexKind::ESTR;
  const MarketIndex euribor = MarketIndexKind::EURIBOR3m;
  const MarketIndex term = MarketIndexKind::TermSOFR3m;
  // EUR swaps are discounted on COLL:EUR/USD, so a collateral curve (wrongly) set up from
  // them closes a cycle. A curve that only needs one (TermSOFR3m from an ESTR swap) stays
  // unplaced too, but it is not what must be mended, so it is not named.
  const struct {
    std::string_view name;
    // In the second case ESTR needs COLL:EUR/USD for discounting, that curve needs EURIBOR3m for
    // its swap's forwards, and EURIBOR3m needs ESTR, which closes the loop.
    std::vector<Curve> curves;
    // The end of the message: the cycle's curves by display text, whatever order they were
    // configured in.
    std::string expected;
  } cases[] = {
      {"two curves",
       {{sofr, {"OIS_USD_SOFR_1Y"}}, {estr, {"OIS_EUR_ESTR_2Y"}}, {coll_eur, {"OIS_EUR_ESTR_5Y"}}},
       "COLL:EUR/USD, ESTR"},
      {"three curves and one hanging on them",
       {{sofr, {"OIS_USD_SOFR_1Y"}},
        {estr, {"OIS_EUR_ESTR_2Y"}},
        {coll_eur, {"Swap_EUR_EURIBOR3m_5Y"}},
        {euribor, {"OIS_EUR_ESTR_5Y"}},
        {term, {"OIS_EUR_ESTR_2Y"}}},
       "COLL:EUR/USD, ESTR, EURIBOR3m"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so a curve left from the case before would join this one's
    // dependencies.
    curves.clear();
    for (const Curve& curve : c.curves) configure(curve.index, curve.quotes);
    expect_cv_error([&] { (void)order(); }, CvErrorKind::InvalidValue,
                    "Invalid value error: Circular dependency detected among curve specifications: " + c.expected);
  }
}

TEST_F(DependencyOrder, AnUnresolvedOrEmptyCurveFailsTheOrder) {
  // The curve is resolved, but from an empty quote list, so it has no instruments to read
  // dependencies from. It fails even though no other curve needs it.
  configure(MarketIndexKind::SOFR, {});
  expect_cv_error([&] { (void)order(); }, CvErrorKind::NotFound,
                  "Not found error: Curve for index SOFR has no calibration instruments.");
}

}  // namespace
}  // namespace corvane
