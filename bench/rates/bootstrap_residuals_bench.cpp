// One residual evaluation of a 20-instrument SOFR OIS curve, the unit of cost of a
// bootstrap (its Newton solve makes 1 + 2n of them per iteration): the trial curve of a
// candidate, the step over it, and every instrument priced on that step.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "quotes/calibration_instrument.hpp"
#include "quotes/fx_store.hpp"
#include "quotes/quote_store.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/bootstrapping/bootstrap_residuals.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

// The first 20 SOFR OIS quotes of the example market, 1W to 5Y, sorted by pillar date.
std::vector<CalibrationInstrument> sofr_ois_instruments(Date& reference) {
  std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/market/quotes_usd.json", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const QuoteStore store = QuoteStore::from_records(read_json_text<QuoteStoreRecords>(text));
  reference = store.reference_date();
  std::vector<CalibrationInstrument> instruments;
  for (const Quote* quote : store.sorted_quotes()) {
    if (quote->identifier().rfind("OIS_USD_SOFR_", 0) != 0) continue;
    const double value = quote->levels.value(Level::Mid);
    CalibrationInstrumentType instrument = build_instrument(*quote, reference, Level::Mid);
    const Date pillar = instrument.pillar_date();
    instruments.push_back(CalibrationInstrument{*quote, std::move(instrument), value, pillar, Level::Mid});
  }
  std::stable_sort(instruments.begin(), instruments.end(),
                   [](const CalibrationInstrument& a, const CalibrationInstrument& b) { return a.pillar < b.pillar; });
  if (instruments.size() > 20) instruments.erase(instruments.begin() + 20, instruments.end());
  return instruments;
}

void BM_SofrOisResidualEvaluation(benchmark::State& state) {
  Date reference;
  const std::vector<CalibrationInstrument> instruments = sofr_ois_instruments(reference);
  const DayCounter day_counter = DayCounter::Actual365;
  std::vector<double> pillar_times{0.0};
  std::vector<double> candidate;
  for (const CalibrationInstrument& instrument : instruments) {
    const double t = day_counter.year_fraction(reference, instrument.pillar);
    pillar_times.push_back(t);
    candidate.push_back(std::exp(-0.041 * t));
  }
  const BootstrapDiscountPolicy policy(MarketIndexKind::SOFR, Currency::USD);
  const FxStore fx;
  const std::unordered_map<MarketIndex, BootstrappedCurve> solved;
  const MarketIndex sofr(MarketIndexKind::SOFR);
  for (auto _ : state) {
    const BootstrappedCurve trial =
        make_trial_curve(pillar_times, candidate, sofr, reference, Interpolator::LogLinear, day_counter);
    const BootstrapStep step(curve_refs(solved, trial), policy, fx, nullptr, reference);
    std::vector<double> residuals = calibration_residuals(step, instruments);
    benchmark::DoNotOptimize(residuals.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(instruments.size()));
  state.counters["instruments"] = static_cast<double>(instruments.size());
}
BENCHMARK(BM_SofrOisResidualEvaluation)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
