// Whole bootstraps of the example curve set, sensitivities included: the SOFR curve alone
// (32 OIS quotes, 1W to 50Y), and SOFR with the TermSOFR3m and TermSOFR6m curves that
// forward on each other and discount on SOFR, whose sensitivities chain through both. Then
// the SOFR curve with one long yield-quoted bond that pays often among its quotes: each
// evaluation of the bond's residual prices every coupon on the trial curve and on the flat
// curve of its yield, so the cost per Jacobian column should follow the number of coupons.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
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

// `extra_quote`, when given, is added to the store at `extra_level` and to the SOFR curve.
void bootstrap_curves(benchmark::State& state, const std::vector<MarketIndex>& indices,
                      const std::string& extra_quote = "", double extra_level = 0.0) {
  auto records = read_json_text<QuoteStoreRecords>(example_file("market/quotes_usd.json"));
  if (!extra_quote.empty()) records.quotes.push_back({extra_quote, extra_level, std::nullopt, std::nullopt});
  const QuoteStore quotes = QuoteStore::from_records(std::move(records));
  const FxStore fx = FxStore::from_records(read_json_text<std::vector<FxRateRecord>>(example_file("market/fx_rates.json")));
  const auto fixings = read_json_text<FixingStore>(example_file("market/fixings.json"));
  std::vector<CurveConfiguration> chosen;
  for (const auto& configuration : read_json_text<std::vector<CurveConfiguration>>(example_file("config/curves.json"))) {
    for (const MarketIndex& index : indices) {
      if (configuration.market_index == index) chosen.push_back(configuration);
    }
  }
  if (!extra_quote.empty()) {
    for (CurveConfiguration& configuration : chosen) {
      if (configuration.market_index == MarketIndex(MarketIndexKind::SOFR)) configuration.quotes.push_back(extra_quote);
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

// About 7,800 daily coupons over 30 years and 960 monthly over 80, yielding their 4 % coupon,
// and 13,000 paid every four weeks over 999 years, yielding 2 % (at 4 % the solve of a
// factor of e^-40 stalls).
void BM_BootstrapSofrWithLongBond(benchmark::State& state, const std::string& identifier, double yield) {
  bootstrap_curves(state, {MarketIndexKind::SOFR}, identifier, yield);
}
BENCHMARK_CAPTURE(BM_BootstrapSofrWithLongBond, daily_30y, std::string("FixedRateBond_USD_SOFR_30Y_Daily_0.04"), 0.04)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BootstrapSofrWithLongBond, monthly_80y, std::string("FixedRateBond_USD_SOFR_80Y_Monthly_0.04"),
                  0.04)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BootstrapSofrWithLongBond, every_fourth_week_999y,
                  std::string("FixedRateBond_USD_SOFR_999Y_EveryFourthWeek_0.04"), 0.02)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
