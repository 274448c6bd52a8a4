/*
 * Times the valuation of one rate futures contract, for its value alone and with sensitivities.
 * Both benchmarks go through one loop that prices the same position on the same context, so only
 * the request list separates their figures.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "instruments/rates/make_rate_futures.hpp"
#include "../example_market.hpp"
#include "pricers/rates/rate_futures_pricer.hpp"

namespace corvane {
namespace {

// A three-month SOFR futures contract on the example SOFR curve; one iteration is one
// native evaluation.
RateFuturesTrade sofr_futures() {
  // A price of 95.8 quotes a rate of 100 - 95.8 = 4.2 percent, over the 91 days from 17 September
  // to 17 December.
  return {MakeRateFutures()
              .with_identifier("SR3U5")
              .with_market_index(MarketIndexKind::SOFR)
              .with_start_date(Date(2025, 9, 17))
              .with_end_date(Date(2025, 12, 17))
              .with_futures_price(95.8)
              .build(),
          1.0, Date(2025, 1, 15), Side::LongReceive};
}

void evaluate_repeatedly(benchmark::State& state, std::vector<Request> requests) {
  const PricingContext& context = bench::example_closed_form_market();
  const RateFuturesTrade position = sofr_futures();
  for (auto _ : state) {
    // The tape's recording state is static and outlives an iteration, so it is switched off before
    // each evaluation starts.
    Tape::stop_recording();
    EvaluationResults results = RateFuturesPricer().evaluate(position, requests, context);
    benchmark::DoNotOptimize(results);
  }
}

void BM_RateFuturesValue(benchmark::State& state) { evaluate_repeatedly(state, {Request::Value}); }
BENCHMARK(BM_RateFuturesValue)->Unit(benchmark::kMicrosecond);

void BM_RateFuturesValueAndSensitivities(benchmark::State& state) {
  evaluate_repeatedly(state, {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_RateFuturesValueAndSensitivities)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
