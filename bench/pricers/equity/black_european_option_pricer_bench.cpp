/*
 * Times the Black pricer on one European equity option. Both registered cases pass a request list
 * to the same loop, which builds the market and the trade before the timed iterations begin, so
 * the gap between the two figures is what the sensitivities add.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "../example_market.hpp"
#include "pricers/equity/black_european_option_pricer.hpp"

namespace corvane {
namespace {

// A December SPX call on the example market, one native evaluation per iteration.
void evaluate_equity_option(benchmark::State& state, const std::vector<Request>& requests) {
  const PricingContext context = bench::fx_equity_example_context();
  // Strike 6000 lies 50.09 above the 5949.91 fixing that the example market sets for this index.
  const EquityEuropeanOptionTrade trade(EquityEuropeanOption(Strike::absolute(6000.0), "SPX-C", bench::kSpxIndex,
                                                             Date(2025, 12, 19), OptionType::Call,
                                                             DayCounter::Actual360, Currency::USD),
                                        10.0, context.evaluation_date(), Side::LongReceive);
  for (auto _ : state) {
    // The pricer takes its policy by unique_ptr, so each iteration makes a new one and that
    // construction is part of the measured time.
    const BlackEuropeanOptionPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
    EvaluationResults results = pricer.evaluate(trade, requests, context);
    benchmark::DoNotOptimize(results);
  }
}

void BM_EquityOptionValue(benchmark::State& state) { evaluate_equity_option(state, {Request::Value}); }
BENCHMARK(BM_EquityOptionValue)->Unit(benchmark::kMicrosecond);

void BM_EquityOptionValueAndSensitivities(benchmark::State& state) {
  evaluate_equity_option(state, {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_EquityOptionValueAndSensitivities)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
