#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ad/scalar.hpp"
#include "math/interpolation/interpolator.hpp"

namespace corvane {
namespace {

// A 30-pillar discount curve queried across its range, as a pricer does per cash flow.
template <Scalar T>
void BM_Interpolate(benchmark::State& state) {
  const auto interpolator = static_cast<Interpolator>(state.range(0));
  std::vector<T> times, dfs;
  for (int i = 1; i <= 30; ++i) {
    times.push_back(T(0.5 * i));
    dfs.push_back(T(std::exp(-0.03 * 0.5 * i)));
  }
  double t = 0.1;
  for (auto _ : state) {
    const T x(t);
    benchmark::DoNotOptimize(interpolate<T>(interpolator, x, times, dfs, true));
    t = t > 15.0 ? 0.1 : t + 0.37;
  }
  state.SetLabel(std::string(to_text(interpolator)));
}

BENCHMARK_TEMPLATE(BM_Interpolate, double)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(BM_Interpolate, Dual)->DenseRange(0, 2);

}  // namespace
}  // namespace corvane
