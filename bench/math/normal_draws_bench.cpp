// The seeded normal draws alone, 1,200,000 of them (a simulation of 10,000 paths on 120
// dates) into a buffer made once: the part of a plain simulation's cost no generator can
// avoid, against which the simulations' benchmarks read.
#include <benchmark/benchmark.h>

#include <vector>

#include "math/random/normal_draws.hpp"

namespace corvane {
namespace {

void BM_NormalDraws1200000IntoABuffer(benchmark::State& state) {
  std::vector<double> draws(1'200'000);
  for (auto _ : state) {
    NormalDraws normals(42);
    normals.fill(draws);
    benchmark::DoNotOptimize(draws.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NormalDraws1200000IntoABuffer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
