/*
 * Looks up fixings and market elements through PricerState and checks both the values found and
 * the wording of each failure. One state wraps a small MarketData sample, another is built without
 * any. The failure cases share a table of callables, each expected to raise a NotFound error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/pricer_state.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

MarketData sample_market_data() {
  MarketData data;
  data.fixings[MarketIndexKind::SOFR] = {{Date(2025, 1, 2), 0.0431}, {Date(2025, 1, 3), 0.0433}};
  // The element wraps a null curve, which is enough because the tests read nothing but its market
  // index.
  data.constructed_elements.discount_curves.emplace(MarketIndexKind::SOFR,
                                                    DiscountCurveElement(MarketIndexKind::SOFR, nullptr));
  return data;
}

TEST(PricerState, FindsWhatTheMarketDataHolds) {
  const PricerState state(sample_market_data());
  EXPECT_EQ(state.get_fixing(MarketIndexKind::SOFR, Date(2025, 1, 3)), 0.0433);
  EXPECT_EQ(state.get_discount_curve_element(MarketIndexKind::SOFR).market_index(), MarketIndex(MarketIndexKind::SOFR));
}

TEST(PricerState, NamesWhatIsMissing) {
  // A default-constructed state has no market data at all, which is reported differently from data
  // that lacks the requested entry.
  const PricerState empty;
  const PricerState state(sample_market_data());
  const FxPair eurusd(Currency::EUR, Currency::USD);
  const struct {
    const char* name;
    // The callables capture the states and the FX pair by reference, so those locals must outlive
    // the table. The sample has SOFR fixings for 2 and 3 January: asking for 6 January misses the
    // date and asking for ESTR misses the index, yet both give the same form of message.
    std::function<void()> action;
    std::string text;
  } cases[] = {
      {"no market data", [&] { (void)empty.get_fixing(MarketIndexKind::SOFR, Date(2025, 1, 2)); },
       "Not found error: MarketDataResponse not available."},
      {"no market data for a curve", [&] { (void)empty.get_discount_curve_element(MarketIndexKind::SOFR); },
       "Not found error: MarketDataResponse not available."},
      {"fixing date", [&] { (void)state.get_fixing(MarketIndexKind::SOFR, Date(2025, 1, 6)); },
       "Not found error: Fixing for index SOFR on date 2025-01-06 not found."},
      {"fixing index", [&] { (void)state.get_fixing(MarketIndexKind::ESTR, Date(2025, 1, 2)); },
       "Not found error: Fixing for index ESTR on date 2025-01-02 not found."},
      {"curve", [&] { (void)state.get_discount_curve_element(MarketIndexKind::ESTR); },
       "Not found error: Curve for index ESTR"},
      {"dividend curve", [&] { (void)state.get_dividend_curve_element(MarketIndex::equity("ACME")); },
       "Not found error: Dividend curve for index EQ:ACME"},
      {"surface", [&] { (void)state.get_volatility_surface_element(MarketIndexKind::VIX); },
       "Not found error: Volatility surface for index VIX"},
      {"credit curve", [&] { (void)state.get_credit_curve_element(MarketIndex::credit("ACME")); },
       "Not found error: Credit curve for index CREDIT:ACME"},
      {"fx surface", [&] { (void)state.get_fx_volatility_surface(eurusd); },
       "Not found error: Volatility surface for FX pair EURUSD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error(c.action, CvErrorKind::NotFound, c.text);
  }
}

}  // namespace
}  // namespace corvane
