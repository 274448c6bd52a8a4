#include "rates/bootstrapping/dependency_order.hpp"

#include <gtest/gtest.h>

#include <string>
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
      store.add_quote(Quote{QuoteDetails::parse(identifier), QuoteLevels{0.02, std::nullopt, std::nullopt}});
    }
  }

  void configure(MarketIndex index, std::vector<std::string> quotes) {
    ResolvedCurveConfiguration curve(
        CurveConfiguration{index, DayCounter::Actual360, Interpolator::LogLinear, true, std::move(quotes)});
    curve.resolve(store, Level::Mid, std::nullopt);
    curves.insert_or_assign(index, std::move(curve));
  }

  std::vector<MarketIndex> order() const { return dependency_order(curves, policy); }

  QuoteStore store{Date(2025, 1, 15)};
  BootstrapDiscountPolicy policy{MarketIndexKind::SOFR, Currency::USD};
  std::unordered_map<MarketIndex, ResolvedCurveConfiguration> curves;
  const MarketIndex coll_eur = MarketIndex::collateral(Currency::EUR, Currency::USD);
};

TEST_F(DependencyOrder, NeededCurvesComeFirstAndFreeCurvesByDisplayText) {
  EXPECT_TRUE(order().empty());
  configure(MarketIndexKind::SOFR, {"OIS_USD_SOFR_1Y", "OIS_USD_SOFR_2Y"});
  EXPECT_EQ(order(), std::vector<MarketIndex>{MarketIndexKind::SOFR});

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
  configure(MarketIndexKind::EURIBOR3m, {"Swap_EUR_EURIBOR3m_5Y"});
  expect_cv_error([&] { (void)order(); }, CvErrorKind::NotFound,
                  "Not found error: Curve EURIBOR3m requires COLL:EUR/USD for discounting but no curve "
                  "configuration was provided for it. Add market data (pillars) and configuration for COLL:EUR/USD.");
}

TEST_F(DependencyOrder, CurvesNeedingEachOtherAreACycle) {
  configure(MarketIndexKind::SOFR, {"OIS_USD_SOFR_1Y"});
  // ESTR swaps are discounted on COLL:EUR/USD, and that curve is (wrongly) set up from ESTR swaps.
  configure(MarketIndexKind::ESTR, {"OIS_EUR_ESTR_2Y"});
  configure(coll_eur, {"OIS_EUR_ESTR_5Y"});
  expect_cv_error([&] { (void)order(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Circular dependency detected among curve specifications");
}

TEST_F(DependencyOrder, AnUnresolvedOrEmptyCurveFailsTheOrder) {
  configure(MarketIndexKind::SOFR, {});
  expect_cv_error([&] { (void)order(); }, CvErrorKind::NotFound,
                  "Not found error: Curve for index SOFR has no calibration instruments.");
}

}  // namespace
}  // namespace corvane
