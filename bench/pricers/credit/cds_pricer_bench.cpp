#include <benchmark/benchmark.h>

#include <vector>

#include "pricers/credit/cds_pricer.hpp"
#include "../example_market.hpp"

namespace corvane {
namespace {

// A 10-year quarterly CDS on ACME over the example SOFR and ACME curves, under the SOFR
// CSA; one iteration is one native evaluation. The peer figure is for the value with the
// fair spread, so that pair is measured too.
CdsTrade ten_year_cds() {
  return {CreditDefaultSwap("ACME-10Y", MarketIndex::credit("ACME"), MarketIndexKind::SOFR, Currency::USD,
                            Date(2025, 1, 15), Date(2035, 3, 20), 0.0118, 0.4, Frequency::Quarterly,
                            DayCounter::Actual360),
          1e7, Date(2025, 1, 15), Side::LongReceive};
}

void evaluate_repeatedly(benchmark::State& state, std::vector<Request> requests) {
  const PricingContext& context = bench::example_closed_form_market();
  const CdsTrade position = ten_year_cds();
  for (auto _ : state) {
    Tape::stop_recording();
    const CdsPricer pricer;
    EvaluationResults results = pricer.evaluate(position, requests, context);
    benchmark::DoNotOptimize(results);
  }
}

void BM_TenYearCdsValue(benchmark::State& state) { evaluate_repeatedly(state, {Request::Value}); }
BENCHMARK(BM_TenYearCdsValue)->Unit(benchmark::kMicrosecond);

void BM_TenYearCdsValueAndFairSpread(benchmark::State& state) {
  evaluate_repeatedly(state, {Request::Value, Request::FairRate});
}
BENCHMARK(BM_TenYearCdsValueAndFairSpread)->Unit(benchmark::kMicrosecond);

void BM_TenYearCdsValueAndSensitivities(benchmark::State& state) {
  evaluate_repeatedly(state, {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_TenYearCdsValueAndSensitivities)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
