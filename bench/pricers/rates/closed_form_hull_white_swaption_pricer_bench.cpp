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

namespace corvane {
namespace {

// A 5Y-into-10Y SOFR payer swaption (annual fixed leg) on the bootstrapped example SOFR
// curve, under a fixed sigma: its value alone, and its value with every sensitivity. One
// iteration is one evaluation: the market-data answer, the valuation and, with
// sensitivities, the sweep.
const MarketIndex kSofr(MarketIndexKind::SOFR);

std::string example_file(const std::string& path) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

PricingContext example_sofr_context() {
  std::vector<CurveConfiguration> curves;
  for (CurveConfiguration& curve : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
    if (curve.market_index == kSofr) curves.push_back(std::move(curve));
  }
  PricingContext context =
      PricingContext()
          .with_quote_store(QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"))))
          .with_curve_configurations(std::move(curves));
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

}  // namespace
}  // namespace corvane
