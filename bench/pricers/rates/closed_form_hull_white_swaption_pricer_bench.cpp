#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "context/pricing_context.hpp"
#include "discounting/single_curve_csa_discount_policy.hpp"
#include "instruments/rates/make_swaption.hpp"
#include "pricers/rates/closed_form_hull_white_swaption_pricer.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/curve_configuration.hpp"
#include "utils/record_reader.hpp"
#include "volatility/volatility_cube_configuration.hpp"

namespace corvane {
namespace {

// A 5Y-into-10Y SOFR payer swaption (annual fixed leg) on the bootstrapped example SOFR
// curve, under a fixed sigma: its value alone, and its value with every sensitivity. Then
// under a sigma calibrated at each valuation to the co-terminal ATM swaptions 1Y, 2Y and
// 5Y into 10Y of the example cube, next to that calibration alone. One iteration is one
// evaluation: the market-data answer, the calibration, the valuation and, with
// sensitivities, the sweep.
const MarketIndex kSofr(MarketIndexKind::SOFR);

std::string example_file(const std::string& path) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The example SOFR curve and, when asked, the example swaption cube.
PricingContext example_sofr_context(bool with_cube = false) {
  std::vector<CurveConfiguration> curves;
  for (CurveConfiguration& curve : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
    if (curve.market_index == kSofr) curves.push_back(std::move(curve));
  }
  QuoteStoreRecords quotes = read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"));
  if (with_cube) {
    for (QuoteRecord& quote : read_json_text<QuoteStoreRecords>(example_file("market/quotes_vol.json")).quotes) {
      quotes.quotes.push_back(std::move(quote));
    }
  }
  PricingContext context =
      PricingContext().with_quote_store(QuoteStore::from_records(quotes)).with_curve_configurations(std::move(curves));
  if (with_cube) {
    context = std::move(context).with_volatility_cube_configurations(
        read_json_text<std::vector<VolatilityCubeConfiguration>>(example_file("config/volatility_cubes.json")));
  }
  context.initialize();
  return context;
}

EuropeanSwaptionTrade five_into_ten(Date today) {
  return {MakeSwaption()
              .with_identifier("USD-5Yx10Y")
              .with_strike(0.04)
              .with_notional(1.0)
              .with_market_index(kSofr)
              .with_currency(Currency::USD)
              .with_expiry_date(today + Period(5, TimeUnit::Years))
              .with_swap_tenor_date(today + Period(15, TimeUnit::Years))
              .with_rate_definition(RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Annual))
              .with_fixed_leg_frequency(Frequency::Annual)
              .build(),
          1e7, today, Side::LongReceive};
}

PricerConfiguration fixed_sigma() {
  ModelConfiguration model(
      ModelConfiguration::HullWhite{0.03, GaussianParameterSource::fixed(GaussianRateModelParameters{0.01})});
  return PricerConfiguration{InstrumentType::EuropeanSwaption, PricerKind::HullWhiteClosedForm, {{kSofr, model}}};
}

PricerConfiguration calibrated_sigma() {
  const auto calibration = read_json_text<ModelCalibrationConfiguration>(
      R"({"source":{"Cube":{"market_index":"SOFR"}},)"
      R"("calibration_basket":{"expiries":["1Y","2Y","5Y"],"tenors":["10Y"],"strike":"Atm"}})");
  ModelConfiguration model(ModelConfiguration::HullWhite{0.03, GaussianParameterSource::calibrated(calibration)});
  return PricerConfiguration{InstrumentType::EuropeanSwaption, PricerKind::HullWhiteClosedForm, {{kSofr, model}}};
}

void evaluate_repeatedly(benchmark::State& state, const PricingContext& context, const PricerConfiguration& configuration,
                         const std::vector<Request>& requests) {
  const EuropeanSwaptionTrade trade = five_into_ten(context.evaluation_date());
  for (auto _ : state) {
    auto pricer = ClosedFormHullWhiteSwaptionPricer::from_configuration(configuration, kSofr);
    pricer.set_discount_policy(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
    EvaluationResults results = pricer.evaluate(trade, requests, context);
    benchmark::DoNotOptimize(results);
  }
}

void BM_FiveIntoTenSwaptionFixedSigmaValue(benchmark::State& state) {
  evaluate_repeatedly(state, example_sofr_context(), fixed_sigma(), {Request::Value});
}
BENCHMARK(BM_FiveIntoTenSwaptionFixedSigmaValue)->Unit(benchmark::kMicrosecond);

void BM_FiveIntoTenSwaptionFixedSigmaValueAndSensitivities(benchmark::State& state) {
  evaluate_repeatedly(state, example_sofr_context(), fixed_sigma(), {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_FiveIntoTenSwaptionFixedSigmaValueAndSensitivities)->Unit(benchmark::kMicrosecond);

void BM_FiveIntoTenSwaptionCalibratedSigmaValueAndSensitivities(benchmark::State& state) {
  evaluate_repeatedly(state, example_sofr_context(true), calibrated_sigma(), {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_FiveIntoTenSwaptionCalibratedSigmaValueAndSensitivities)->Unit(benchmark::kMicrosecond);

// The calibration the evaluation above runs, alone, on the same answered market data.
void BM_FiveIntoTenSwaptionCalibrationAlone(benchmark::State& state) {
  const PricingContext context = example_sofr_context(true);
  const PricerConfiguration configuration = calibrated_sigma();
  const auto pricer = ClosedFormHullWhiteSwaptionPricer::from_configuration(configuration, kSofr);
  const MarketData market = context.handle_request(*pricer.market_data_request(five_into_ten(context.evaluation_date())));
  const HullWhiteMarketData view{&*market.calibration_quotes, market.constructed_elements.discount_curves,
                                 market.constructed_elements.volatility_elements(), market.quote_level};
  for (auto _ : state) {
    HullWhiteParameters<double> parameters(*configuration.model(kSofr));
    parameters.resolve_calibration(view, kSofr);
    benchmark::DoNotOptimize(parameters);
  }
}
BENCHMARK(BM_FiveIntoTenSwaptionCalibrationAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
