/*
 * Prices an FX option and an FX forward on the example market files and checks every reported
 * sensitivity by brute force. The inputs are held as plain records; for each label in a
 * sensitivity map the matching quote or rate is moved in a copy, the whole market is built again
 * and the trade repriced. The central difference of those prices is the reference. Trade, pricer
 * and records stay the same throughout, so the label is the only link between a sensitivity and
 * the input that is moved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "context/pricing_context.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "instruments/fx/make_fx_european_option.hpp"
#include "instruments/fx/make_fx_forward.hpp"
#include "pricers/fx/fx_european_option_pricer.hpp"
#include "pricers/fx/fx_forward_pricer.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "support/example_files.hpp"
#include "support/finite_difference.hpp"
#include "support/sofr_indices.hpp"
#include "utils/record_reader.hpp"
#include "volatility/volatility_surface_configuration.hpp"

namespace corvane {
// A named namespace: test units compile eight to a unit, and helper names repeat.
namespace fx_pricers_on_example_market_test {

using testing::example_file;

// The example SOFR and EUR collateral curves, the EURUSD surface and the FX rates as
// records, so that a test can move one quote or rate and build the market again.
struct FxExampleInputs {
  // These two members are read before the constructor body runs, which is what lets the body
  // append the volatility quotes to the quotes already loaded.
  QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"));
  std::vector<FxRateRecord> fx_rates = read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json"));
  std::vector<CurveConfiguration> curves;
  std::vector<VolatilitySurfaceConfiguration> surfaces;

  FxExampleInputs() {
    // The loop binds to a member of the returned temporary, which keeps the whole temporary alive
    // until the loop ends, so its records can be moved out.
    for (QuoteRecord& quote : read_json_text<QuoteStoreRecords>(example_file("market/quotes_vol.json")).quotes) {
      quotes.quotes.push_back(std::move(quote));
    }
    for (CurveConfiguration& curve : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
      // Keeps only the SOFR curve and the collateral curves. Every repricing bootstraps what is
      // listed here again, so each further curve would be paid for many times over.
      if (curve.market_index == kSofr || curve.market_index.collateral_currencies()) curves.push_back(std::move(curve));
    }
    for (auto& surface :
         read_json_text<std::vector<VolatilitySurfaceConfiguration>>(example_file("config/volatility_surfaces.json"))) {
      // Only surfaces quoted on a currency pair are kept; the others play no part in these two
      // trades.
      if (surface.market_index.pair()) surfaces.push_back(std::move(surface));
    }
  }

  PricingContext context() const {
    // Builds an independent market on each call and leaves the records untouched, so bumped and
    // unbumped markets can exist side by side. Initialisation comes last, after all stores and
    // configurations have been set.
    PricingContext context = PricingContext()
                                 .with_quote_store(QuoteStore::from_records(quotes))
                                 .with_fx_store(FxStore::from_records(fx_rates))
                                 .with_curve_configurations(curves)
                                 .with_volatility_surface_configurations(surfaces);
    context.initialize();
    return context;
  }
};

// A pricer takes ownership of its policy, so each one gets a new object, made from the very
// context it is going to price in.
std::unique_ptr<DiscountPolicy> csa(const PricingContext& context) {
  return std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy());
}

// Each sensitivity against a central difference of building the market again with the
// labelled quote (curves re-bootstrapped, surfaces rebuilt) or FX rate moved.
template <class Price>
void expect_sensitivities_match_rebuilding(const SensitivityMap& map, const FxExampleInputs& inputs,
                                           const Price& price) {
  // Walks the labels the map contains, so a label missing from the map is not noticed here;
  // callers that depend on certain labels look for them first.
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    double reference = 0.0;
    // Quotes are searched first. A label that is no quote identifier is then taken for an FX rate
    // written as base, slash, quote, such as EUR/USD.
    const auto quote = std::find_if(inputs.quotes.quotes.begin(), inputs.quotes.quotes.end(),
                                    [&](const QuoteRecord& q) { return q.identifier == label; });
    if (quote != inputs.quotes.quotes.end()) {
      // The position is kept as an offset and not as an iterator, because an iterator into the
      // original records could not be used on the copy.
      const auto moved = [&, at = quote - inputs.quotes.quotes.begin()](double mid) {
        FxExampleInputs bumped = inputs;
        bumped.quotes.quotes[at].mid = mid;
        return price(bumped.context());
      };
      reference = central_difference(moved, *quote->mid, 1e-6);
    } else {
      const auto rate = std::find_if(inputs.fx_rates.begin(), inputs.fx_rates.end(), [&](const FxRateRecord& r) {
        return std::string(as_str(r.base)) + "/" + std::string(as_str(r.quote)) == label;
      });
      // A label that matches neither a quote nor a rate stops the check here, before the iterator
      // is dereferenced.
      ASSERT_NE(rate, inputs.fx_rates.end());
      const auto moved = [&, at = rate - inputs.fx_rates.begin()](double fx) {
        FxExampleInputs bumped = inputs;
        bumped.fx_rates[at].rate = fx;
        return price(bumped.context());
      };
      // Wider than for quotes: each re-bootstrap lands anywhere inside the solver's tolerance.
      reference = central_difference(moved, rate->rate, 1e-4);
    }
    // The relative part governs large sensitivities and the absolute part small ones: a reference
    // of 500,000 allows 0.51, a reference of zero allows 0.01.
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-2);
  }
}

TEST(FxPricersOnExampleMarket, OptionSensitivitiesMatchRebootstrappedAndRebuiltRepricing) {
  const FxExampleInputs inputs;
  const PricingContext market = inputs.context();
  const FxEuropeanOptionTrade trade(MakeFxEuropeanOption()
                                        .with_identifier("EURUSD-6M-C")
                                        .with_expiry_date(Date(2025, 7, 15))
                                        .with_strike(Strike::absolute(1.04))
                                        .with_option_type(OptionType::Call)
                                        .with_base_currency(Currency::EUR)
                                        .with_quote_currency(Currency::USD)
                                        .with_fx_pair(FxPair(Currency::EUR, Currency::USD))
                                        .build(),
                                    1e6, market.evaluation_date(), Side::LongReceive);
  // The policy is rebuilt from the context passed in, so that it belongs to the moved market and
  // not to the original one.
  const auto value = [&](const PricingContext& context) {
    return *FxEuropeanOptionPricer(csa(context)).evaluate(trade, std::vector<Request>{Request::Value}, context).price;
  };
  const EvaluationResults results = FxEuropeanOptionPricer(csa(market))
                                        .evaluate(trade, std::vector<Request>{Request::Sensitivities}, market);
  const auto& keys = results.sensitivities->instrument_keys();
  // Makes sure that the map holds a volatility quote and the spot rate; without these lines a map
  // lacking them would pass the comparison below.
  EXPECT_NE(std::find(keys.begin(), keys.end(), "FxCall_EURUSD_6M_Absolute_1.03"), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), "EUR/USD"), keys.end());
  expect_sensitivities_match_rebuilding(*results.sensitivities, inputs, value);
}

TEST(FxPricersOnExampleMarket, ForwardSensitivitiesMatchRebootstrappedRepricing) {
  const FxExampleInputs inputs;
  const PricingContext market = inputs.context();
  // Sold forward, so the sign of the position has to carry through to the sensitivities as well as
  // the price.
  const FxForwardTrade trade(MakeFxForward()
                                 .with_identifier("EURUSD-1Y")
                                 .with_delivery_date(Date(2026, 1, 15))
                                 .with_base_currency(Currency::EUR)
                                 .with_quote_currency(Currency::USD)
                                 .with_forward_price(1.045)
                                 .build(),
                             1e6, market.evaluation_date(), Side::PayShort);
  // The same price function serves both sides of each difference, and the side is part of the
  // trade, so no sign has to be corrected afterwards.
  const auto value = [&](const PricingContext& context) {
    return *FxForwardPricer(csa(context)).evaluate(trade, std::vector<Request>{Request::Value}, context).price;
  };
  const EvaluationResults results =
      FxForwardPricer(csa(market)).evaluate(trade, std::vector<Request>{Request::Sensitivities}, market);
  expect_sensitivities_match_rebuilding(*results.sensitivities, inputs, value);
}

}  // namespace fx_pricers_on_example_market_test
}  // namespace corvane
