/*
 * Times the valuation of one FX forward, for its value alone and then with sensitivities. The two
 * registered benchmarks differ only in the request list they hand to a shared loop, so the gap
 * between their figures is the cost of the sensitivities. Market context and trade are built once,
 * before the loop, and stay outside the timing.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "instruments/fx/make_fx_forward.hpp"
#include "../example_market.hpp"
#include "pricers/fx/fx_forward_pricer.hpp"

namespace corvane {
namespace {

// A six-month EURUSD forward on the example market, one native evaluation per iteration.
void evaluate_fx_forward(benchmark::State& state, const std::vector<Request>& requests) {
  const PricingContext context = bench::fx_equity_example_context();
  const FxForwardTrade trade(MakeFxForward()
                                 .with_identifier("EURUSD-6M")
                                 .with_delivery_date(Date(2025, 7, 15))
                                 .with_base_currency(Currency::EUR)
                                 .with_quote_currency(Currency::USD)
                                 .with_forward_price(1.04)
                                 .build(),
                             1e6, context.evaluation_date(), Side::LongReceive);
  for (auto _ : state) {
    // The pricer takes over its policy through the unique_ptr, so each iteration makes a new pair
    // and the figure includes building them.
    const FxForwardPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
    EvaluationResults results = pricer.evaluate(trade, requests, context);
    benchmark::DoNotOptimize(results);
  }
}

void BM_FxForwardValue(benchmark::State& state) { evaluate_fx_forward(state, {Request::Value}); }
BENCHMARK(BM_FxForwardValue)->Unit(benchmark::kMicrosecond);

void BM_FxForwardValueAndSensitivities(benchmark::State& state) {
  evaluate_fx_forward(state, {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_FxForwardValueAndSensitivities)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
