#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "callable_bond_bench_market.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "pricers/fixedincome/callable/tree_based_bond_pricer.hpp"
#include "rates/plain_curve.hpp"

namespace corvane {
namespace {

// The shared callable bond on this engine at its default time grid (48 steps a year, at
// most 2048).

// One plain valuation on its own: the event grid, the variances and the curve's factors,
// the lattice and fit (as the thread last built them) and the roll-back.
void BM_CallableTreePlainValuation(benchmark::State& state) {
  const PricingContext context = bench::callable_context(PricerImplementation::tree_based({}));
  const SteppedCouponBondTrade trade = bench::callable_bond(context.evaluation_date(), 10, BondPricingAnchor::oas(0.0));
  const TreeBasedBondPricer pricer(bench::callable_bond_policy());
  TreeBasedBondPricer::Prepared prepared = pricer.prepare(trade, bench::kCallableSofr, context);
  const Leg<Dual> leg = resolve_leg(trade.instrument().leg(), prepared.market_data, context.evaluation_date());
  const std::vector<ResolvedCashflow<double>> flows =
      plain_cashflows(remaining_cashflows(leg, context.evaluation_date()));
  const PlainCurve curve(prepared.market_data.constructed_elements.discount_curve(bench::kCallableSofr)->curve());
  const BondValuationInputs<double> inputs = make_valuation_inputs<double>(
      curve, flows, leg, trade.instrument().call_schedule(), trade.units(), context.evaluation_date(),
      curve.day_counter());
  for (auto _ : state) {
    const TreeBasedBondPricer::Model fresh{prepared.model.callable, nullptr};
    benchmark::DoNotOptimize(pricer.value(fresh, inputs, 0.001));
  }
}
BENCHMARK(BM_CallableTreePlainValuation)->Unit(benchmark::kMillisecond);

void evaluate_repeatedly(benchmark::State& state, int years, BondPricingAnchor anchor, std::vector<Request> requests,
                         bench::CallableSigma sigma = bench::CallableSigma::Fixed) {
  bench::evaluate_callable_repeatedly<TreeBasedBondPricer>(state, PricerImplementation::tree_based({}), years, anchor, std::move(requests), sigma);
}

// Value alone from an OAS anchor: one plain and one AD valuation with its sweep-ready tape.
void BM_CallableTreeValueFromOas(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::oas(0.001), {Request::Value});
}
BENCHMARK(BM_CallableTreeValueFromOas)->Unit(benchmark::kMillisecond);

void BM_CallableTreeValueOasSensitivitiesFromOas(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::oas(0.001), {Request::Value, Request::OAS, Request::Sensitivities});
}
BENCHMARK(BM_CallableTreeValueOasSensitivitiesFromOas)->Unit(benchmark::kMillisecond);

// The OAS solve from a clean price, then the same.
void BM_CallableTreeValueOasSensitivitiesFromPrice(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::clean_price(97.5),
                      {Request::Value, Request::OAS, Request::Sensitivities});
}
BENCHMARK(BM_CallableTreeValueOasSensitivitiesFromPrice)->Unit(benchmark::kMillisecond);

// Value alone from an OAS anchor, the ten-year bond at the default grid (480 steps) and
// at twice its steps.
void BM_CallableTree480StepsValueOnly(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::oas(0.001), {Request::Value});
}
BENCHMARK(BM_CallableTree480StepsValueOnly)->Unit(benchmark::kMillisecond);

void BM_CallableTree960StepsValueOnly(benchmark::State& state) {
  bench::evaluate_callable_repeatedly<TreeBasedBondPricer>(state, PricerImplementation::tree_based({96, 2048}), 10,
                                                           BondPricingAnchor::oas(0.001), {Request::Value});
}
BENCHMARK(BM_CallableTree960StepsValueOnly)->Unit(benchmark::kMillisecond);

// The OAS alone, solved from a clean price.
void BM_CallableTreeOas(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::clean_price(97.5), {Request::OAS});
}
BENCHMARK(BM_CallableTreeOas)->Unit(benchmark::kMillisecond);

// The thirty-year bond at the default grid (1440 steps): Value alone, then Value and all
// sensitivities.
void BM_CallableTreeThirtyYearValueOnly(benchmark::State& state) {
  evaluate_repeatedly(state, 30, BondPricingAnchor::oas(0.001), {Request::Value});
}
BENCHMARK(BM_CallableTreeThirtyYearValueOnly)->Unit(benchmark::kMillisecond);

void BM_CallableTreeThirtyYearSensitivities(benchmark::State& state) {
  evaluate_repeatedly(state, 30, BondPricingAnchor::oas(0.001), {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_CallableTreeThirtyYearSensitivities)->Unit(benchmark::kMillisecond);

// The ten-year bond's value and all sensitivities with its sigma calibrated at each
// valuation, which then moves with the curve and the cube's nodes the calibration read.
void BM_CallableTreeCalibratedValueAndSensitivities(benchmark::State& state) {
  evaluate_repeatedly(state, 10, BondPricingAnchor::oas(0.001), {Request::Value, Request::Sensitivities},
                      bench::CallableSigma::Calibrated);
}
BENCHMARK(BM_CallableTreeCalibratedValueAndSensitivities)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
