// Cost of turning stored trade terms into a core position, which the native road pays on
// every evaluation: a 10-year SOFR swap over Dual (both legs rebuilt from the terms, the
// fixed rate a tape leaf), and a 5-year float-float cross-currency swap over plain numbers.
#include <benchmark/benchmark.h>

#include "instruments/trade_positions.hpp"

namespace corvane {
namespace {

TradePositionTerms position() {
  TradePositionTerms terms;
  terms.trade_date = Date(2025, 1, 13);
  terms.notional = 5e6;
  return terms;
}

void BM_TenYearSwapPositionOverDual(benchmark::State& state) {
  SwapTerms terms;
  terms.identifier = "USD-10Y";
  terms.start_date = Date(2025, 1, 15);
  terms.maturity_date = Date(2035, 1, 15);
  terms.notional = 1e7;
  terms.fixed_rate = 0.0375;
  terms.currency = Currency::USD;
  terms.market_index = MarketIndex(MarketIndexKind::SOFR);
  terms.rate_definition = RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Semiannual);
  terms.fixed_leg_frequency = Frequency::Semiannual;
  terms.floating_leg_frequency = Frequency::Semiannual;
  const TradePositionTerms held = position();
  for (auto _ : state) benchmark::DoNotOptimize(build_trade_dual(terms, held));
}
BENCHMARK(BM_TenYearSwapPositionOverDual);

void BM_FiveYearCrossCurrencySwapPosition(benchmark::State& state) {
  FloatFloatCrossCurrencySwapTerms terms;
  terms.identifier = "EURUSD-5Y";
  terms.start_date = Date(2025, 1, 15);
  terms.maturity_date = Date(2030, 1, 15);
  terms.domestic_notional = 1e7;
  terms.foreign_notional = 1.09e7;
  terms.domestic_currency = Currency::EUR;
  terms.foreign_currency = Currency::USD;
  terms.domestic_market_index = MarketIndex(MarketIndexKind::ESTR);
  terms.foreign_market_index = MarketIndex(MarketIndexKind::SOFR);
  terms.domestic_spread = 0.0;
  terms.foreign_spread = 0.0;
  terms.domestic_leg_frequency = Frequency::Semiannual;
  terms.foreign_leg_frequency = Frequency::Semiannual;
  const TradePositionTerms held = position();
  for (auto _ : state) benchmark::DoNotOptimize(build_trade(terms, held));
}
BENCHMARK(BM_FiveYearCrossCurrencySwapPosition);

}  // namespace
}  // namespace corvane
