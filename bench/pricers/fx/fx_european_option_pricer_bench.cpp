#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "instruments/fx/make_fx_european_option.hpp"
#include "../example_market.hpp"
#include "pricers/fx/fx_european_option_pricer.hpp"

namespace corvane {
namespace {

// A six-month EURUSD call on the example market, one native evaluation per iteration: the
// market-data answer and the valuation: on plain doubles off the tape for Value alone,
// recorded and swept back once with sensitivities.
void evaluate_fx_option(benchmark::State& state, const std::vector<Request>& requests) {
  const PricingContext context = bench::fx_equity_example_context();
  const FxEuropeanOptionTrade trade(MakeFxEuropeanOption()
                                        .with_identifier("EURUSD-6M-C")
                                        .with_expiry_date(Date(2025, 7, 15))
                                        .with_strike(Strike::absolute(1.05))
                                        .with_option_type(OptionType::Call)
                                        .with_base_currency(Currency::EUR)
                                        .with_quote_currency(Currency::USD)
                                        .with_fx_pair(FxPair(Currency::EUR, Currency::USD))
                                        .build(),
                                    1e6, context.evaluation_date(), Side::LongReceive);
  for (auto _ : state) {
    const FxEuropeanOptionPricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
    EvaluationResults results = pricer.evaluate(trade, requests, context);
    benchmark::DoNotOptimize(results);
  }
}

void BM_FxOptionValue(benchmark::State& state) { evaluate_fx_option(state, {Request::Value}); }
BENCHMARK(BM_FxOptionValue)->Unit(benchmark::kMicrosecond);

void BM_FxOptionValueAndSensitivities(benchmark::State& state) {
  evaluate_fx_option(state, {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_FxOptionValueAndSensitivities)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
