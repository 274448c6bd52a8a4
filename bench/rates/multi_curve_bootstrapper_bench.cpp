// Whole bootstraps of the example curve set, sensitivities included: the SOFR curve alone
// (32 OIS quotes, 1W to 50Y), and SOFR with the TermSOFR3m and TermSOFR6m curves that
// forward on each other and discount on SOFR, whose sensitivities chain through both.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quotes/quote_store.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/bootstrapping/multi_curve_bootstrapper.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

std::string example_file(const std::string& path) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void bootstrap_curves(benchmark::State& state, const std::vector<MarketIndex>& indices) {
  const QuoteStore quotes =
      QuoteStore::from_records(read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json")));
  const FxStore fx = FxStore::from_records(read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json")));
  const auto fixings = read_json_text<FixingStore>(example_file("market/fixings.json"));
  std::vector<CurveConfiguration> chosen;
  for (const auto& configuration : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
    for (const MarketIndex& index : indices) {
      if (configuration.market_index == index) chosen.push_back(configuration);
    }
  }
  const MultiCurveBootstrapper bootstrapper(chosen, BootstrapDiscountPolicy(MarketIndexKind::SOFR, Currency::USD), fx,
                                            fixings);
  for (auto _ : state) {
    auto curves = bootstrapper.bootstrap(quotes, Level::Mid);
    benchmark::DoNotOptimize(curves);
  }
}

void BM_BootstrapSofrCurve(benchmark::State& state) { bootstrap_curves(state, {MarketIndexKind::SOFR}); }
BENCHMARK(BM_BootstrapSofrCurve)->Unit(benchmark::kMillisecond);

void BM_BootstrapSofrAndTenorBasisCurves(benchmark::State& state) {
  bootstrap_curves(state, {MarketIndexKind::SOFR, MarketIndexKind::TermSOFR3m, MarketIndexKind::TermSOFR6m});
}
BENCHMARK(BM_BootstrapSofrAndTenorBasisCurves)->Unit(benchmark::kMillisecond);

void BM_BootstrapSofrAndEurCollateralCurves(benchmark::State& state) {
  bootstrap_curves(state, {MarketIndexKind::SOFR, MarketIndex::collateral(Currency::EUR, Currency::USD)});
}
BENCHMARK(BM_BootstrapSofrAndEurCollateralCurves)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
