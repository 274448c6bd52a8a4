#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "instruments/rates/make_swaption.hpp"
#include "pricers/rates/closed_form_hull_white_swaption_pricer.hpp"
#include "../example_market.hpp"

namespace corvane {
namespace {

// A 5Y-into-10Y SOFR payer swaption (annual fixed leg) on the bootstrapped example SOFR
// curve, under a fixed sigma: its value alone, and its value with every sensitivity. Then
// under a sigma calibrated at each valuation to the co-terminal ATM swaptions 1Y, 2Y and
// 5Y into 10Y of the example cube, next to that calibration alone. One iteration is one
// evaluation: the market-data answer, the calibration, the valuation and, with
// sensitivities, the sweep.
const MarketIndex kSofr(MarketIndexKind::SOFR);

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
  evaluate_repeatedly(state, bench::example_sofr_context(), fixed_sigma(), {Request::Value});
}
BENCHMARK(BM_FiveIntoTenSwaptionFixedSigmaValue)->Unit(benchmark::kMicrosecond);

void BM_FiveIntoTenSwaptionFixedSigmaValueAndSensitivities(benchmark::State& state) {
  evaluate_repeatedly(state, bench::example_sofr_context(), fixed_sigma(), {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_FiveIntoTenSwaptionFixedSigmaValueAndSensitivities)->Unit(benchmark::kMicrosecond);

void BM_FiveIntoTenSwaptionCalibratedSigmaValueAndSensitivities(benchmark::State& state) {
  evaluate_repeatedly(state, bench::example_sofr_context(true), calibrated_sigma(), {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_FiveIntoTenSwaptionCalibratedSigmaValueAndSensitivities)->Unit(benchmark::kMicrosecond);

// The calibration the evaluation above runs, alone, on the same answered market data.
void BM_FiveIntoTenSwaptionCalibrationAlone(benchmark::State& state) {
  const PricingContext context = bench::example_sofr_context(true);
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
