#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "context/pricing_context.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "instruments/rates/make_fix_float_cross_currency_swap.hpp"
#include "instruments/rates/make_swap.hpp"
#include "pricers/cashflows/discounted_cashflow_pricer.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "support/example_files.hpp"
#include "support/finite_difference.hpp"
#include "support/rate_definitions.hpp"
#include "support/sofr_indices.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

const MarketIndex kEurUsdCollateral = MarketIndex::collateral(Currency::EUR, Currency::USD);
constexpr double kNotional = 1e7;

using testing::example_file;

// The example market as records, so that a test can move one quote or rate and bootstrap
// again: the finite-difference reference for the sensitivities, which the bootstrap
// carries from the quotes to the priced value.
struct ExampleInputs {
  QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"));
  std::vector<FxRateRecord> fx_rates = read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json"));
  std::vector<CurveConfiguration> curves;

  // Only the example curves of `indices`, so that each bump bootstraps what the trade uses.
  explicit ExampleInputs(std::initializer_list<MarketIndex> indices) {
    for (CurveConfiguration& curve : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
      if (std::find(indices.begin(), indices.end(), curve.market_index) != indices.end()) {
        curves.push_back(std::move(curve));
      }
    }
  }

  PricingContext context() const {
    PricingContext context = unbuilt();
    context.initialize();
    return context;
  }

 private:
  PricingContext unbuilt() const {
    return PricingContext()
        .with_quote_store(QuoteStore::from_records(quotes))
        .with_fixing_store(read_json_text<FixingStore>(example_file("market/fixings.json")))
        .with_fx_store(FxStore::from_records(fx_rates))
        .with_curve_configurations(curves);
  }
};

template <class Position>
EvaluationResults evaluate_under_csa(const Position& position, std::vector<Request> requests,
                                     const PricingContext& context) {
  return evaluate_discounted_cashflows(position, requests, context,
                                       std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
}

SwapTrade<Dual> ten_year_sofr_swap(double fixed_rate) {
  return {MakeSwap<Dual>()
              .with_identifier("USD-SOFR-10Y")
              .with_notional(kNotional)
              .with_start_date(Date(2025, 1, 17))
              .with_maturity_date(Date(2035, 1, 17))
              .with_fixed_rate(fixed_rate)
              .with_rate_definition(kAct360Annual)
              .with_currency(Currency::USD)
              .with_market_index(kSofr)
              .build(),
          kNotional, Date(2025, 1, 15), Side::LongReceive};
}

FixFloatCrossCurrencySwapTrade<Dual> two_year_eur_usd_swap(double fixed_rate) {
  return {MakeFixFloatCrossCurrencySwap<Dual>()
              .with_identifier("EURUSD-2Y")
              .with_domestic_notional(1e7)
              .with_foreign_notional(1.0305e7)
              .with_fixed_rate(fixed_rate)
              .with_rate_definition(kAct360Annual)
              .with_floating_index(kSofr)
              .with_domestic_currency(Currency::EUR)
              .with_foreign_currency(Currency::USD)
              .with_start_date(Date(2025, 1, 17))
              .with_maturity_date(Date(2027, 1, 19))
              .build(),
          1e7, 1.0305e7, Date(2025, 1, 15), Side::LongReceive};
}

// Each sensitivity against a central difference of bootstrapping again with the labelled
// quote or FX rate moved and repricing; `price` values a context. A moved FX rate moves
// both the conversion of the converted legs and the collateral curve, which is stripped
// from forward points over the spot, so every curve is built again for it too.
template <class Price>
void expect_sensitivities_match_rebootstrapping(const SensitivityMap& map, const ExampleInputs& inputs,
                                                const Price& price) {
  ASSERT_EQ(map.instrument_keys().size(), map.values().size());
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    double reference = 0.0;
    const auto quote = std::find_if(inputs.quotes.quotes.begin(), inputs.quotes.quotes.end(),
                                    [&](const QuoteRecord& q) { return q.identifier == label; });
    if (quote != inputs.quotes.quotes.end()) {
      const auto moved = [&, at = quote - inputs.quotes.quotes.begin()](double mid) {
        ExampleInputs bumped = inputs;
        bumped.quotes.quotes[at].mid = mid;
        return price(bumped.context());
      };
      reference = central_difference(moved, *quote->mid, 1e-6);
    } else {
      const auto rate = std::find_if(inputs.fx_rates.begin(), inputs.fx_rates.end(), [&](const FxRateRecord& r) {
        return std::string(as_str(r.base)) + "/" + std::string(as_str(r.quote)) == label;
      });
      ASSERT_NE(rate, inputs.fx_rates.end());
      const auto moved = [&, at = rate - inputs.fx_rates.begin()](double fx) {
        ExampleInputs bumped = inputs;
        bumped.fx_rates[at].rate = fx;
        return price(bumped.context());
      };
      // A wider step than for quotes: each re-bootstrap stops anywhere inside the solver's
      // tolerance of 1e-12, and an FX rate near 1 moves the price some 3e5 a unit, so a step
      // of 1e-6 would turn that landing noise into several units of difference.
      reference = central_difference(moved, rate->rate, 1e-4);
    }
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-2);
  }
}

TEST(DiscountedCashflowPricerOnExampleMarket, TenYearSofrSwapAtItsFairRateValuesToZero) {
  const PricingContext market = ExampleInputs({kSofr}).context();
  const double fair_rate = *evaluate_under_csa(ten_year_sofr_swap(0.04), {Request::FairRate}, market).fair_rate;
  EXPECT_GT(fair_rate, 0.03);
  EXPECT_LT(fair_rate, 0.05);
  EXPECT_NEAR(*evaluate_under_csa(ten_year_sofr_swap(fair_rate), {Request::Value}, market).price, 0.0, 1e-8 * kNotional);
}

TEST(DiscountedCashflowPricerOnExampleMarket, SofrSwapSensitivitiesMatchRebootstrappedRepricing) {
  const ExampleInputs inputs({kSofr});
  const SwapTrade<Dual> trade = ten_year_sofr_swap(0.0425);
  const EvaluationResults results = evaluate_under_csa(trade, {Request::Value, Request::Sensitivities}, inputs.context());
  const SensitivityMap& map = *results.sensitivities;
  // One entry per calibrating quote of the SOFR curve, sorted by identifier.
  std::vector<std::string> expected = inputs.curves.front().quotes;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(map.instrument_keys(), expected);
  expect_sensitivities_match_rebootstrapping(map, inputs, [&](const PricingContext& context) {
    return *evaluate_under_csa(trade, {Request::Value}, context).price;
  });
}

TEST(DiscountedCashflowPricerOnExampleMarket, CrossCurrencySwapSensitivitiesMatchRebootstrappedRepricing) {
  const ExampleInputs inputs({kSofr, kEurUsdCollateral});
  const auto trade = two_year_eur_usd_swap(0.025);
  const EvaluationResults results = evaluate_under_csa(trade, {Request::Value, Request::Sensitivities}, inputs.context());
  const SensitivityMap& map = *results.sensitivities;
  EXPECT_TRUE(std::is_sorted(map.instrument_keys().begin(), map.instrument_keys().end()));
  EXPECT_NE(std::find(map.instrument_keys().begin(), map.instrument_keys().end(), "EUR/USD"),
            map.instrument_keys().end());
  expect_sensitivities_match_rebootstrapping(map, inputs, [&](const PricingContext& context) {
    return *evaluate_under_csa(trade, {Request::Value}, context).price;
  });
}

}  // namespace
}  // namespace corvane
