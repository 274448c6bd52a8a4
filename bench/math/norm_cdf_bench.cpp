/*
 * Times norm_cdf on plain doubles and on Dual while the argument climbs from -8 to just past 8,
 * then restarts.
 */
#include "math/probability/norm_cdf.hpp"

#include <benchmark/benchmark.h>

namespace corvane {
namespace {

template <Scalar T>
void BM_NormCdf(benchmark::State& state) {
  double x = -8.0;
  for (auto _ : state) {
    const T arg(x);
    benchmark::DoNotOptimize(norm_cdf(arg));
    x = x > 8.0 ? -8.0 : x + 0.013;
  }
}

BENCHMARK_TEMPLATE(BM_NormCdf, double);
BENCHMARK_TEMPLATE(BM_NormCdf, Dual);

}  // namespace
}  // namespace corvane
