/*
 * Measures how long an SPX forward takes to price, with and without sensitivities. Bootstrapping
 * the market and building the trade happen ahead of the loop; each pass then builds a pricer,
 * evaluates the trade and discards the results.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "instruments/equity/make_equity_forward.hpp"
#include "../example_market.hpp"
#include "pricers/equity/equity_forward_pricer.hpp"

namespace corvane {
namespace {

// An SPX forward delivering in December on the example market, one native evaluation per
// iteration.
void evaluate_equity_forward(benchmark::State& state, const std::vector<Request>& requests) {
  const PricingContext context = bench::fx_equity_example_context();
  // The index has to be kSpxIndex, since the context stores the curve that carries the forward
  // under that key. The date comes from the context, so trade and market agree on it.
  const EquityForwardTrade trade(MakeEquityForward()
                                     .with_identifier("SPX-FWD")
                                     .with_market_index(bench::kSpxIndex)
                                     .with_delivery_date(Date(2025, 12, 19))
                                     .with_strike(6000.0)
                                     .with_currency(Currency::USD)
                                     .build(),
                                 10.0, context.evaluation_date(), Side::LongReceive);
  for (auto _ : state) {
    const EquityForwardPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
    EvaluationResults results = pricer.evaluate(trade, requests, context);
    // Nothing else reads the results, so this keeps the compiler from dropping the work being
    // timed.
    benchmark::DoNotOptimize(results);
  }
}

void BM_EquityForwardValue(benchmark::State& state) { evaluate_equity_forward(state, {Request::Value}); }
BENCHMARK(BM_EquityForwardValue)->Unit(benchmark::kMicrosecond);

void BM_EquityForwardValueAndSensitivities(benchmark::State& state) {
  evaluate_equity_forward(state, {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_EquityForwardValueAndSensitivities)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
