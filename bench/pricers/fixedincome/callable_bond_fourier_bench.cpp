#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "callable_bond_bench_market.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "pricers/fixedincome/callable/backward_fourier_evolution_bond_pricer.hpp"
#include "rates/plain_curve.hpp"

namespace corvane {
namespace {

// The shared callable bond on this engine at its default grids (48 steps a year, at most
// 2048; 1024 points over 10 standard deviations).

// One plain valuation: the event grid, the variances, the curve's factors and the evolution.
void BM_CallableFourierPlainValuation(benchmark::State& state) {
  const PricingContext context = bench::callable_context(PricerImplementation::backward_fourier_evolution({}, {}));
  const SteppedCouponBondTrade trade = bench::callable_bond(context.evaluation_date(), 10, BondPricingAnchor::oas(0.0));
  const BackwardFourierEvolutionBondPricer pricer(bench::callable_bond_policy());
  const BackwardFourierEvolutionBondPricer::Prepared prepared = pricer.prepare(trade, bench::kCallableSofr, context);
  const Leg<Dual> leg = resolve_leg(trade.instrument().leg(), prepared.market_data, context.evaluation_date());
  const std::vector<ResolvedCashflow<double>> flows =
      plain_cashflows(remaining_cashflows(leg, context.evaluation_date()));
  const PlainCurve curve(prepared.market_data.constructed_elements.discount_curve(bench::kCallableSofr)->curve());
  const BondValuationInputs<double> inputs = make_valuation_inputs<double>(
      curve, flows, leg, trade.instrument().call_schedule(), trade.units(), context.evaluation_date(), curve.day_counter());
  for (auto _ : state) benchmark::DoNotOptimize(pricer.value(prepared.model, inputs, 0.001));
}
BENCHMARK(BM_CallableFourierPlainValuation)->Unit(benchmark::kMillisecond);

void evaluate_repeatedly(benchmark::State& state, int years, BondPricingAnchor anchor, std::vector<Request> requests,
                         bench::CallableSigma sigma = bench::CallableSigma::Fixed) {
  bench::evaluate_callable_repeatedly<BackwardFourierEvolutionBondPricer>(state, PricerImplementation::backward_fourier_evolution({}, {}), years, anchor, std::move(requests), sigma);
}

// Value alone from an OAS anchor: one plain and one AD valuation.
void BM_CallableFourierValueFromOas(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::oas(0.001), {Request::Value});
}
BENCHMARK(BM_CallableFourierValueFromOas)->Unit(benchmark::kMillisecond);

void BM_CallableFourierValueOasSensitivitiesFromOas(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::oas(0.001), {Request::Value, Request::OAS, Request::Sensitivities});
}
BENCHMARK(BM_CallableFourierValueOasSensitivitiesFromOas)->Unit(benchmark::kMillisecond);

// The OAS solve from a clean price, then the same.
void BM_CallableFourierValueOasSensitivitiesFromPrice(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::clean_price(97.5),
                      {Request::Value, Request::OAS, Request::Sensitivities});
}
BENCHMARK(BM_CallableFourierValueOasSensitivitiesFromPrice)->Unit(benchmark::kMillisecond);

// Value alone from an OAS anchor, the ten-year bond.
void BM_CallableFourierValueOnly(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::oas(0.001), {Request::Value});
}
BENCHMARK(BM_CallableFourierValueOnly)->Unit(benchmark::kMillisecond);

// The OAS alone, solved from a clean price.
void BM_CallableFourierOas(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::clean_price(97.5), {Request::OAS});
}
BENCHMARK(BM_CallableFourierOas)->Unit(benchmark::kMillisecond);

// The thirty-year bond at the default grids: Value alone, then Value and all sensitivities.
void BM_CallableFourierThirtyYearValueOnly(benchmark::State& state) {
  evaluate_repeatedly(state, 30, BondPricingAnchor::oas(0.001), {Request::Value});
}
BENCHMARK(BM_CallableFourierThirtyYearValueOnly)->Unit(benchmark::kMillisecond);

void BM_CallableFourierThirtyYearSensitivities(benchmark::State& state) {
  evaluate_repeatedly(state, 30, BondPricingAnchor::oas(0.001), {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_CallableFourierThirtyYearSensitivities)->Unit(benchmark::kMillisecond);

// The ten-year bond's value and all sensitivities with its sigma calibrated at each
// valuation, which then moves with the curve and the cube's nodes the calibration read.
void BM_CallableFourierCalibratedValueAndSensitivities(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::oas(0.001), {Request::Value, Request::Sensitivities},
                      bench::CallableSigma::Calibrated);
}
BENCHMARK(BM_CallableFourierCalibratedValueAndSensitivities)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
