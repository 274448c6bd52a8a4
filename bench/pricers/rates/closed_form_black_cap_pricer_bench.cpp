#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "discounting/single_curve_csa_discount_policy.hpp"
#include "instruments/rates/make_cap_floor.hpp"
#include "../example_market.hpp"
#include "pricers/rates/closed_form_black_cap_pricer.hpp"
#include "pricers/rates/closed_form_black_caplet_pricer.hpp"

namespace corvane {
namespace {

// A 10-year quarterly SOFR cap (40 caplets) and one of its caplets on the example SOFR
// curve and caplet surface, under the SOFR CSA. One iteration is one native evaluation:
// the market-data answer and the valuation: on plain doubles off the tape for Value alone,
// recorded and swept back once with sensitivities.
// Run beside BM_TenYearSofrSwap* of the cash-flow pricer for the comparison.
const MarketIndex kSofr(MarketIndexKind::SOFR);
const Date kTradeDate(2025, 1, 15);

CapFloorTrade ten_year_cap() {
  return {MakeCapFloor()
              .with_identifier("USD-SOFR-CAP-10Y")
              .with_notional(1e7)
              .with_strike(0.04)
              .with_start_date(Date(2025, 4, 15))
              .with_maturity_date(Date(2035, 4, 15))
              .with_currency(Currency::USD)
              .with_market_index(kSofr)
              .with_cap_floor_type(CapFloorType::Cap)
              .build(),
          1e7, kTradeDate, Side::LongReceive};
}

CapletFloorletTrade one_caplet() {
  return {CapletFloorlet(Strike::absolute(0.04), "USD-SOFR-CPL", kSofr, Date(2027, 4, 15), Date(2027, 4, 15),
                         Date(2027, 7, 15), Date(2027, 7, 15), CapletFloorletType::Caplet, Currency::USD),
          1e7, kTradeDate, Side::LongReceive};
}

template <class Pricer, class Position>
void evaluate_repeatedly(benchmark::State& state, const Position& position, std::vector<Request> requests) {
  const PricingContext& context = bench::example_closed_form_market();
  for (auto _ : state) {
    Tape::stop_recording();
    const Pricer pricer(std::make_unique<SingleCurveCSADiscountPolicy>(context.csa_policy()));
    EvaluationResults results = pricer.evaluate(position, requests, context);
    benchmark::DoNotOptimize(results);
  }
}

void BM_TenYearQuarterlyCapValue(benchmark::State& state) {
  evaluate_repeatedly<ClosedFormBlackCapPricer>(state, ten_year_cap(), {Request::Value});
}
BENCHMARK(BM_TenYearQuarterlyCapValue)->Unit(benchmark::kMicrosecond);

void BM_TenYearQuarterlyCapValueAndSensitivities(benchmark::State& state) {
  evaluate_repeatedly<ClosedFormBlackCapPricer>(state, ten_year_cap(), {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_TenYearQuarterlyCapValueAndSensitivities)->Unit(benchmark::kMicrosecond);

void BM_CapletValue(benchmark::State& state) {
  evaluate_repeatedly<ClosedFormBlackCapletPricer>(state, one_caplet(), {Request::Value});
}
BENCHMARK(BM_CapletValue)->Unit(benchmark::kMicrosecond);

void BM_CapletValueAndSensitivities(benchmark::State& state) {
  evaluate_repeatedly<ClosedFormBlackCapletPricer>(state, one_caplet(), {Request::Value, Request::Sensitivities});
}
BENCHMARK(BM_CapletValueAndSensitivities)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
