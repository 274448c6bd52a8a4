// A plain Hull-White simulation of 10,000 paths on 120 monthly dates: the generator's
// path-independent set-up (forwards, drift convexities, step volatilities), the seeded
// draws and the paths; then the same made into the simulation over AD numbers that a
// context holds, built as a context builds it (the thread not recording) and while the
// thread records, when every value becomes a tape leaf.
#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

#include "../sloped_curve.hpp"
#include "ad/tape.hpp"
#include "models/hull_white.hpp"
#include "simulations/generate_paths.hpp"
#include "simulations/generated_monte_carlo_simulation.hpp"
#include "simulations/path_generator.hpp"

namespace corvane {
namespace {

using bench::SlopedCurve;

std::vector<double> monthly_times() {
  std::vector<double> times;
  for (int m = 1; m <= 120; ++m) times.push_back(m / 12.0);
  return times;
}

HullWhite calibrated_like_model(const SlopedCurve& curve) {
  HullWhite model{std::nullopt, std::nullopt, &curve, 0.03};
  model.vol_func = HullWhiteTimeDependentVolatility{
      {{0.0, 0.011}, {1.0, 0.010}, {2.0, 0.0095}, {5.0, 0.009}, {7.0, 0.0085}}, std::nullopt, nullptr};
  return model;
}

void BM_HullWhiteSimulation10000Paths120Dates(benchmark::State& state) {
  const SlopedCurve curve;
  const HullWhite model = calibrated_like_model(curve);
  const std::vector<double> times = monthly_times();
  for (auto _ : state) {
    auto paths = generate_paths(PathGenerator<HullWhite>(model, times), 10'000, 42);
    benchmark::DoNotOptimize(paths);
  }
}
BENCHMARK(BM_HullWhiteSimulation10000Paths120Dates)->Unit(benchmark::kMillisecond);

std::vector<Date> monthly_dates(const SlopedCurve& curve) {
  std::vector<Date> dates;
  for (int m = 1; m <= 120; ++m) dates.push_back(curve.reference_date().advance(m, TimeUnit::Months));
  return dates;
}

void simulate_with_ad_values(benchmark::State& state, bool recording) {
  const SlopedCurve curve;
  const HullWhite model = calibrated_like_model(curve);
  const std::vector<double> times = monthly_times();
  const std::vector<Date> dates = monthly_dates(curve);
  if (recording) Tape::start_recording();
  for (auto _ : state) {
    {
      auto paths = generate_paths(PathGenerator<HullWhite>(model, times), 10'000, 42);
      GeneratedMonteCarloSimulation simulation(dates, MarketIndexKind::SOFR, std::move(paths), 10'000,
                                               times.back() / 120.0);
      benchmark::DoNotOptimize(simulation.path()[9'999][119].value());
    }
    if (recording) Tape::rewind_to_init();
  }
  if (recording) Tape::stop_recording();
}

void BM_HullWhiteSimulationWithAdValues(benchmark::State& state) { simulate_with_ad_values(state, false); }
BENCHMARK(BM_HullWhiteSimulationWithAdValues)->Unit(benchmark::kMillisecond);

void BM_HullWhiteSimulationWithAdValuesWhileRecording(benchmark::State& state) {
  simulate_with_ad_values(state, true);
}
BENCHMARK(BM_HullWhiteSimulationWithAdValuesWhileRecording)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
