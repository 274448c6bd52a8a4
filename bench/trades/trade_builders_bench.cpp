// Cost of turning stored trade terms into a core position, which the native road pays on
// every evaluation: a 10-year SOFR swap over Dual (both legs rebuilt from the terms, the
// fixed rate a tape leaf), and a 5-year float-float cross-currency swap over plain numbers.
#include <benchmark/benchmark.h>

#include "trades/trade_terms.hpp"

namespace corvane {
namespace {

TradePositionTerms position() {
  TradePositionTerms terms;
  terms.trade_date = Date(2025, 1, 13);
  terms.notional = 5e6;
  return terms;
}

void BM_TenYearSwapPositionOverDual(benchmark::State& state) {
  const SwapTerms terms{.identifier = "USD-10Y",
                        .start_date = Date(2025, 1, 15),
                        .maturity_date = Date(2035, 1, 15),
                        .notional = 1e7,
                        .fixed_rate = 0.0375,
                        .currency = Currency::USD,
                        .market_index = MarketIndex(MarketIndexKind::SOFR),
                        .spread = std::nullopt};
  const TradePositionTerms held = position();
  for (auto _ : state) benchmark::DoNotOptimize(build_trade_dual(terms, held));
}
BENCHMARK(BM_TenYearSwapPositionOverDual);

void BM_FiveYearCrossCurrencySwapPosition(benchmark::State& state) {
  const CrossCurrencySwapTerms terms{.identifier = "EURUSD-5Y",
                                     .start_date = Date(2025, 1, 15),
                                     .maturity_date = Date(2030, 1, 15),
                                     .domestic_notional = 1e7,
                                     .foreign_notional = 1.09e7,
                                     .domestic_currency = Currency::EUR,
                                     .foreign_currency = Currency::USD,
                                     .domestic_market_index = MarketIndex(MarketIndexKind::ESTR),
                                     .foreign_market_index = MarketIndex(MarketIndexKind::SOFR)};
  const TradePositionTerms held = position();
  for (auto _ : state) benchmark::DoNotOptimize(build_trade(terms, held));
}
BENCHMARK(BM_FiveYearCrossCurrencySwapPosition);

}  // namespace
}  // namespace corvane
