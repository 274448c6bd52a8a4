// A 30-instrument SOFR OIS curve (the example quotes from 1W to 30Y), solved alone and then
// solved with the full matrix of its discount factors' sensitivities to its quotes: the
// second figure less the first is what the sensitivities cost on top of the bootstrap.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "math/solvers/vector_newton.hpp"
#include "quotes/fx_store.hpp"
#include "quotes/quote_store.hpp"
#include "quotes/quote_store_records.hpp"
#include "rates/bootstrapping/bootstrap_discount_policy.hpp"
#include "rates/bootstrapping/bootstrap_objective.hpp"
#include "rates/bootstrapping/bootstrap_sensitivities.hpp"
#include "rates/bootstrapping/resolved_curve_configuration.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

constexpr std::size_t kInstruments = 30;

struct SofrCurveSetup {
  BootstrapDiscountPolicy policy{MarketIndexKind::SOFR, Currency::USD};
  FxStore fx;
  SolvedCurves solved;
  ResolvedCurveConfiguration configuration;

  SofrCurveSetup() : configuration(sofr_configuration()) {}

  static ResolvedCurveConfiguration sofr_configuration() {
    std::ifstream in(std::string(CORVANE_EXAMPLES_DIR) + "/market/quotes_usd.json", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QuoteStore store = QuoteStore::from_records(read_json_text<QuoteStoreRecords>(text));
    CurveConfiguration sofr{.market_index = MarketIndexKind::SOFR, .quotes = {}};
    // The identifiers sort by text, not by tenor: the first 30 pillars are taken after
    // resolution has put them in date order.
    for (const Quote* quote : store.sorted_quotes()) {
      if (quote->identifier().rfind("OIS_USD_SOFR_", 0) == 0) sofr.quotes.push_back(quote->identifier());
    }
    ResolvedCurveConfiguration all(sofr);
    all.resolve(store, Level::Mid, std::nullopt);
    const std::vector<std::string> labels = all.pillar_labels();
    sofr.quotes.assign(labels.begin(), labels.begin() + static_cast<std::ptrdiff_t>(kInstruments));
    ResolvedCurveConfiguration first(sofr);
    first.resolve(store, Level::Mid, std::nullopt);
    return first;
  }
};

void BM_SolveThirtyInstrumentSofrCurve(benchmark::State& state) {
  const SofrCurveSetup setup;
  for (auto _ : state) {
    const BootstrapObjective objective(setup.configuration, setup.solved, setup.policy, setup.fx, nullptr);
    auto solution = VectorNewton(objective).solve(std::vector<double>(objective.size(), 0.99));
    benchmark::DoNotOptimize(solution.solution.data());
  }
}
BENCHMARK(BM_SolveThirtyInstrumentSofrCurve)->Unit(benchmark::kMillisecond);

void BM_SolveThirtyInstrumentSofrCurveWithQuoteSensitivities(benchmark::State& state) {
  const SofrCurveSetup setup;
  for (auto _ : state) {
    const BootstrapObjective objective(setup.configuration, setup.solved, setup.policy, setup.fx, nullptr);
    const auto solution = VectorNewton(objective).solve(std::vector<double>(objective.size(), 0.99));
    const FxDependence fx{setup.fx, [&](const FxStore& moved) {
                            return BootstrapObjective(setup.configuration, setup.solved, setup.policy, moved, nullptr)
                                .call(solution.solution);
                          },
                          objective.fx_pairs_read(solution.solution)};
    BootstrappedCurve curve = solved_curve_with_sensitivities(objective, solution.solution, *solution.jacobian,
                                                              setup.configuration.pillar_labels(), {}, fx);
    benchmark::DoNotOptimize(curve.ift_sensitivities->data());
  }
}
BENCHMARK(BM_SolveThirtyInstrumentSofrCurveWithQuoteSensitivities)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
