// A plain Hull-White simulation of 10,000 paths on 120 monthly dates: the generator's
// path-independent set-up (forwards, drift convexities, step volatilities), the seeded
// draws and the paths; then the same with the conversion of every value into an AD number
// that a built simulation holds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../sloped_curve.hpp"
#include "models/hull_white.hpp"
#include "models/path_generator.hpp"
#include "simulations/generate_paths.hpp"
#include "simulations/generated_monte_carlo_simulation.hpp"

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
      {{0.0, 0.011}, {1.0, 0.010}, {2.0, 0.0095}, {5.0, 0.009}, {7.0, 0.0085}}, std::nullopt, std::nullopt};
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

void BM_HullWhiteSimulationWithAdValues(benchmark::State& state) {
  const SlopedCurve curve;
  const HullWhite model = calibrated_like_model(curve);
  const std::vector<double> times = monthly_times();
  std::vector<Date> dates;
  for (int m = 1; m <= 120; ++m) dates.push_back(curve.reference_date().advance(m, TimeUnit::Months));
  for (auto _ : state) {
    const auto paths = generate_paths(PathGenerator<HullWhite>(model, times), 10'000, 42);
    GeneratedMonteCarloSimulation simulation(dates, MarketIndexKind::SOFR, paths, 10'000, times.back() / 120.0);
    benchmark::DoNotOptimize(simulation.path().data());
  }
}
BENCHMARK(BM_HullWhiteSimulationWithAdValues)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
