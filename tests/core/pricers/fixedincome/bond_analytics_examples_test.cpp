/*
 * Checks a bond's quote sensitivities on the SOFR curve bootstrapped from the example JSON files,
 * rather than on a hand-built curve. The quotes and the curve configuration are kept as plain
 * records, and a new context is bootstrapped from them for each valuation, so a copy with one
 * quote changed gives an independent repricing. The test first solves the spread from a clean
 * price and takes the reported sensitivities. It then holds that spread and compares each quote's
 * sensitivity with a central difference of full repricings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "context/pricing_context.hpp"
#include "discounting/fixed_income_discount_policy.hpp"
#include "instruments/fixedincome/make_fixed_rate_bond.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "support/finite_difference.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

const MarketIndex kBondSofr(MarketIndexKind::SOFR);

// A path that cannot be opened gives an empty string here, so a missing example file shows only
// when the text is parsed.
std::string bond_example_file(const std::string& path) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The example SOFR curve's quotes and configuration, so that a test can move one quote and
// bootstrap again.
struct SofrInputs {
  QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(bond_example_file("market/quotes_usd.json"));
  std::vector<CurveConfiguration> curves;

  SofrInputs() {
    // All quotes are kept but only the SOFR curves. The vector read from JSON is a temporary that
    // lives until the loop ends, so moving its elements out is valid.
    for (CurveConfiguration& curve :
         read_json_text<std::vector<CurveConfiguration>>(bond_example_file("config/curves.json"))) {
      if (curve.market_index == kBondSofr) curves.push_back(std::move(curve));
    }
  }

  // Works from the stored records without changing them, so one SofrInputs can be bootstrapped
  // many times and a modified copy does not affect the original.
  PricingContext context() const {
    PricingContext context =
        PricingContext().with_quote_store(QuoteStore::from_records(quotes)).with_curve_configurations(curves);
    context.initialize();
    return context;
  }
};

FixedRateBondTrade<Dual> ten_year_bond(BondPricingAnchor anchor) {
  return {MakeFixedRateBond<Dual>()
              .with_identifier("UST-10Y")
              .with_notional(1e6)
              .with_rate(0.0425)
              .with_rate_definition(RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Semiannual))
              .with_start_date(Date(2024, 11, 15))
              .with_maturity_date(Date(2034, 11, 15))
              .with_currency(Currency::USD)
              .build(),
          anchor, 1e6, Date(2025, 1, 15), std::nullopt, Side::LongReceive, std::nullopt};
}

EvaluationResults evaluate(const FixedRateBondTrade<Dual>& trade, std::vector<Request> requests,
                           const PricingContext& context) {
  return evaluate_bond(BondPricer(std::make_unique<FixedIncomeDiscountPolicy>(
                           FixedIncomeDiscountPolicy(true).with_risk_free_index(Currency::USD, kBondSofr))),
                       trade, requests, context);
}

// The curve's sensitivities are chained from its bootstrap: each one against a central
// difference of bootstrapping again with the quote moved, at the solved spread held fixed.
TEST(EvaluateBondOnExampleMarket, SensitivitiesMatchRebootstrappedRepricing) {
  const SofrInputs inputs;
  const EvaluationResults results =
      evaluate(ten_year_bond(BondPricingAnchor::clean_price(98.25)), {Request::ZSpread, Request::Sensitivities},
               inputs.context());
  // With the clean price as anchor, each repricing would solve a new spread that absorbs the
  // quote's move. Anchoring on the solved spread lets the curve change reach the price.
  const FixedRateBondTrade<Dual> at_spread = ten_year_bond(BondPricingAnchor::z_spread(*results.z_spread));
  const SensitivityMap& map = *results.sensitivities;
  std::vector<std::string> expected = inputs.curves.front().quotes;
  expected.push_back("UST-10Y.ZSpread");
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(map.instrument_keys(), expected);
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    const auto quote = std::find_if(inputs.quotes.quotes.begin(), inputs.quotes.quotes.end(),
                                    [&](const QuoteRecord& q) { return q.identifier == label; });
    if (quote == inputs.quotes.quotes.end()) continue;  // the spread, checked on the hand-built market
    // The position is captured, not the iterator, because the iterator points into inputs while
    // the quote to move is in the copy.
    const auto moved = [&, at = quote - inputs.quotes.quotes.begin()](double mid) {
      SofrInputs bumped = inputs;
      bumped.quotes.quotes[at].mid = mid;
      return *evaluate(at_spread, {Request::Value}, bumped.context()).price;
    };
    const double reference = central_difference(moved, *quote->mid, 1e-6);
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-2);
  }
}

}  // namespace
}  // namespace corvane
