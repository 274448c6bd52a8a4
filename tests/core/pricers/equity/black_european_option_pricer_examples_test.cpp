/*
 * Prices a long SPX call on a market built from the example JSON files and checks its reported
 * sensitivities against finite differences. The inputs stay as plain records, so each bump copies
 * them, changes one number and builds a whole new context, curves and surface included. The labels
 * in the sensitivity map drive the loop: the spot label moves the fixing, and any other label must
 * name a quote record whose mid is moved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "context/pricing_context.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "pricers/equity/black_european_option_pricer.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "support/example_files.hpp"
#include "support/finite_difference.hpp"
#include "support/sofr_indices.hpp"
#include "utils/record_reader.hpp"
#include "volatility/volatility_surface_configuration.hpp"

namespace corvane {
// A named namespace: test units compile eight to a unit, and helper names repeat.
namespace equity_option_on_example_market_test {

using testing::example_file;

const MarketIndex kSpx = MarketIndex::equity("SPX");
const Date kSpotDate(2025, 1, 15);

// The example SOFR curve, the SPX surface and the SPX spot as records, so that a test can
// move one quote or the spot and build the market again.
struct EquityExampleInputs {
  QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"));
  std::vector<CurveConfiguration> curves;
  std::vector<VolatilitySurfaceConfiguration> surfaces =
      read_json_text<std::vector<VolatilitySurfaceConfiguration>>(example_file("config/volatility_surfaces_equity.json"));
  double spot = 5949.91;

  // Equity quotes are appended to the USD ones so that one list holds every record. The test can
  // then look up any label there, whether it belongs to the curve or the surface.
  EquityExampleInputs() {
    for (QuoteRecord& quote : read_json_text<QuoteStoreRecords>(example_file("market/quotes_equity.json")).quotes) {
      quotes.quotes.push_back(std::move(quote));
    }
    for (CurveConfiguration& curve : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
      // Curves for other indices are dropped, so the context is configured with SOFR curves alone.
      if (curve.market_index == kSofr) curves.push_back(std::move(curve));
    }
  }

  // Each call builds and initializes a new context from the current records, so nothing
  // bootstrapped from unmoved inputs can leak into a bumped price.
  PricingContext context() const {
    FixingStore fixings;
    fixings.add_fixing(kSpx, kSpotDate, spot);
    PricingContext context = PricingContext()
                                 .with_quote_store(QuoteStore::from_records(quotes))
                                 .with_fixing_store(std::move(fixings))
                                 .with_curve_configurations(curves)
                                 .with_volatility_surface_configurations(surfaces);
    context.initialize();
    return context;
  }
};

TEST(EquityOptionOnExampleMarket, SensitivitiesMatchRebootstrappedRebuiltAndMovedSpotRepricing) {
  const EquityExampleInputs inputs;
  const PricingContext market = inputs.context();
  const EquityEuropeanOptionTrade trade(EquityEuropeanOption(Strike::absolute(6100.0), "SPX-C", kSpx, Date(2025, 12, 19),
                                                             OptionType::Call, DayCounter::Actual360, Currency::USD),
                                        10.0, kSpotDate, Side::LongReceive);
  // The discount policy is taken from the context being priced, not from the base market, so a
  // bumped run discounts under its own context.
  const auto value = [&](const PricingContext& context) {
    return *BlackEuropeanOptionPricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()))
                .evaluate(trade, std::vector<Request>{Request::Value}, context)
                .price;
  };
  const EvaluationResults results =
      BlackEuropeanOptionPricer(std::make_unique<SingleCurveCSADiscountPolicy>(market.csa_policy()))
          .evaluate(trade, std::vector<Request>{Request::Sensitivities}, market);
  const SensitivityMap& map = *results.sensitivities;
  // Without this check a map that lacked the spot label would pass, because the loop only visits
  // labels that are present.
  ASSERT_NE(std::find(map.instrument_keys().begin(), map.instrument_keys().end(), "EQ:SPX"), map.instrument_keys().end());
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    double reference = 0.0;
    if (label == "EQ:SPX") {
      reference = central_difference(
          [&](double spot) {
            EquityExampleInputs moved = inputs;
            moved.spot = spot;
            return value(moved.context());
          },
          inputs.spot, 1e-6);
    } else {
      const auto quote = std::find_if(inputs.quotes.quotes.begin(), inputs.quotes.quotes.end(),
                                      [&](const QuoteRecord& q) { return q.identifier == label; });
      ASSERT_NE(quote, inputs.quotes.quotes.end());
      // The quote is captured as an index, since an iterator into the base records would not point
      // into the copy that is changed.
      reference = central_difference(
          [&, at = quote - inputs.quotes.quotes.begin()](double mid) {
            EquityExampleInputs moved = inputs;
            moved.quotes.quotes[at].mid = mid;
            return value(moved.context());
          },
          *quote->mid, 1e-6);
    }
    // The tolerance is relative with an absolute floor: a reference of 500 allows 5e-4 + 1e-4 =
    // 6e-4, and one of zero still allows 1e-4.
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-4);
  }
}

}  // namespace equity_option_on_example_market_test
}  // namespace corvane
