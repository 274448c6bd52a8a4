// What entering a Python `with` block costs on the C++ side: initialising a context over the
// 30 SOFR OIS quotes of the example market (1W to 30Y, the first 30 of the SOFR curve's
// configuration), entered again and again as a `with` block is; beside it the whole
// multi-curve bootstrap of the same curve from its quotes, and the resolution of the quotes
// into calibration instruments that the bootstrap starts with and the context keeps.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../pricers/example_market.hpp"
#include "context/pricing_context.hpp"
#include "quotes/fixing_store.hpp"
#include "quotes/fx_store.hpp"
#include "rates/bootstrapping/multi_curve_bootstrapper.hpp"
#include "rates/bootstrapping/resolved_curve_configuration.hpp"

namespace corvane {
namespace {

constexpr std::size_t kInstruments = 30;

struct ThirtySofrQuotes {
  QuoteStore quotes = QuoteStore::from_records(bench::example_quotes({}));
  FixingStore fixings = read_json_text<FixingStore>(bench::example_text("market/fixings.json"));
  FxStore fx = FxStore::from_records(read_json_text<std::vector<FxRateRecord>>(bench::example_text("market/fx_rates.json")));
  CurveConfiguration sofr = first_sofr_quotes();

  static CurveConfiguration first_sofr_quotes() {
    std::vector<CurveConfiguration> curves =
        bench::example_curves([](const MarketIndex& index) { return index == MarketIndex(MarketIndexKind::SOFR); });
    CurveConfiguration sofr = std::move(curves.at(0));
    sofr.quotes.resize(kInstruments);
    return sofr;
  }

  PricingContext context() const {
    return PricingContext()
        .with_quote_store(quotes)
        .with_curve_configurations({sofr})
        .with_fixing_store(fixings)
        .with_fx_store(fx);
  }
};

void BM_InitializeContextOnThirtySofrQuotes(benchmark::State& state) {
  const ThirtySofrQuotes market;
  PricingContext context = market.context();
  for (auto _ : state) {
    context.initialize();
    // As leaving a `with` block does: the next entry builds everything again.
    context.replace_constructed_elements(ConstructedElementStore{});
  }
}
BENCHMARK(BM_InitializeContextOnThirtySofrQuotes)->Unit(benchmark::kMillisecond);

void BM_BootstrapThirtySofrQuotes(benchmark::State& state) {
  const ThirtySofrQuotes market;
  const MultiCurveBootstrapper bootstrapper({market.sofr}, BootstrapDiscountPolicy(MarketIndexKind::SOFR, Currency::USD),
                                            market.fx, market.fixings);
  for (auto _ : state) {
    auto curves = bootstrapper.bootstrap(market.quotes, Level::Mid);
    benchmark::DoNotOptimize(curves);
  }
}
BENCHMARK(BM_BootstrapThirtySofrQuotes)->Unit(benchmark::kMillisecond);

void BM_ResolveThirtySofrQuotes(benchmark::State& state) {
  const ThirtySofrQuotes market;
  for (auto _ : state) {
    ResolvedCurveConfiguration resolved(market.sofr);
    resolved.resolve(market.quotes, Level::Mid, std::nullopt);
    benchmark::DoNotOptimize(resolved.instruments());
  }
}
BENCHMARK(BM_ResolveThirtySofrQuotes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
