#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "discounting/fixed_income_discount_policy.hpp"
#include "instruments/fixedincome/make_fixed_rate_bond.hpp"
#include "pricers/fixedincome/bond_analytics.hpp"
#include "../example_market.hpp"

namespace corvane {
namespace {

// A 10-year 4.25 % semiannual bond anchored to a clean price of 98.5, priced on the
// bootstrapped example SOFR curve (the curve of the 10-year SOFR swap benchmark of the
// cash-flow pricer, which runs in the same binary). One iteration is one native
// evaluation: the market-data answer, the spread solve, the AD valuation and whatever the
// requests add (the yield solve, the duration, the sweep).
const MarketIndex kSofr(MarketIndexKind::SOFR);

FixedRateBondTrade<Dual> price_anchored_bond(Date today) {
  return {MakeFixedRateBond<Dual>()
              .with_identifier("UST-10Y")
              .with_notional(1e6)
              .with_rate(0.0425)
              .with_rate_definition(RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Semiannual))
              .with_start_date(today)
              .with_maturity_date(today + Period(10, TimeUnit::Years))
              .with_currency(Currency::USD)
              .build(),
          BondPricingAnchor::clean_price(98.5),
          1e6,
          today,
          std::nullopt,
          Side::LongReceive,
          std::nullopt};
}

void evaluate_repeatedly(benchmark::State& state, const std::vector<Request>& requests) {
  const PricingContext context = bench::example_sofr_context();
  const FixedRateBondTrade<Dual> trade = price_anchored_bond(context.evaluation_date());
  for (auto _ : state) {
    EvaluationResults results = evaluate_bond(
        BondPricer(std::make_unique<FixedIncomeDiscountPolicy>(
            FixedIncomeDiscountPolicy(true).with_risk_free_index(Currency::USD, kSofr))),
        trade, requests, context);
    benchmark::DoNotOptimize(results);
  }
}

void BM_TenYearBondValue(benchmark::State& state) { evaluate_repeatedly(state, {Request::Value}); }
BENCHMARK(BM_TenYearBondValue)->Unit(benchmark::kMicrosecond);

void BM_TenYearBondYieldToMaturity(benchmark::State& state) {
  evaluate_repeatedly(state, {Request::Value, Request::YieldToMaturity});
}
BENCHMARK(BM_TenYearBondYieldToMaturity)->Unit(benchmark::kMicrosecond);

void BM_TenYearBondZSpread(benchmark::State& state) { evaluate_repeatedly(state, {Request::ZSpread}); }
BENCHMARK(BM_TenYearBondZSpread)->Unit(benchmark::kMicrosecond);

void BM_TenYearBondValueAndSensitivities(benchmark::State& state) {
  evaluate_repeatedly(state, {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_TenYearBondValueAndSensitivities)->Unit(benchmark::kMicrosecond);

void BM_TenYearBondAllFiveRequests(benchmark::State& state) {
  evaluate_repeatedly(state, {Request::Value, Request::YieldToMaturity, Request::ModifiedDuration, Request::ZSpread,
                              Request::Sensitivities});
}
BENCHMARK(BM_TenYearBondAllFiveRequests)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
