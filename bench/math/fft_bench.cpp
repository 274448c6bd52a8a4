#include "math/fft.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace corvane {
namespace {

// Forward and inverse transform of a real grid, as the Fourier bond engine runs them.
void BM_FftRoundTrip(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<Complex<double>> grid(n);
  for (std::size_t i = 0; i < n; ++i) grid[i] = {std::sin(0.01 * static_cast<double>(i)), 0.0};
  for (auto _ : state) {
    fft_core<double>(grid, true);
    ifft<double>(grid);
    benchmark::DoNotOptimize(grid.data());
  }
}

BENCHMARK(BM_FftRoundTrip)->Arg(256)->Arg(4096);

}  // namespace
}  // namespace corvane
