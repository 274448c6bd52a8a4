// The Black call with sensitivities against the plain call: recording it on the tape, and
// recording plus the reverse sweep to forward and volatility. Both sides walk the forward
// over the same range of moneyness, so every branch of the normal is visited.
#include "models/option_formulas.hpp"

#include <benchmark/benchmark.h>

#include "ad/scalar.hpp"

namespace corvane {
namespace {

constexpr double kStrike = 100.0;
constexpr double kVolatility = 0.2;
constexpr double kTime = 1.5;

double next_forward(double x) { return x > 140.0 ? 60.0 : x + 0.37; }

void BM_BlackCall(benchmark::State& state) {
  double x = 60.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(black_call(x, kStrike, kVolatility, kTime));
    x = next_forward(x);
  }
}
BENCHMARK(BM_BlackCall);

// Forward and volatility are fresh leaves each time, as a pricer's inputs would be.
template <bool Sweep>
void BM_BlackCallAd(benchmark::State& state) {
  Tape::start_recording();
  Tape::set_mark();
  double x = 60.0;
  double delta = 0.0;
  for (auto _ : state) {
    const Dual forward(x);
    const Dual volatility(kVolatility);
    const Dual price = black_call_ad(forward, kStrike, volatility, kTime);
    if constexpr (Sweep) {
      price.backward_to_mark();
      delta += v_part(forward.adjoint()) + v_part(volatility.adjoint());
    }
    benchmark::DoNotOptimize(price.value());
    Tape::rewind_to_mark();
    x = next_forward(x);
  }
  benchmark::DoNotOptimize(delta);
  Tape::stop_recording();
  Tape::rewind_to_init();
}
BENCHMARK_TEMPLATE(BM_BlackCallAd, false)->Name("BM_BlackCallAd/record");
BENCHMARK_TEMPLATE(BM_BlackCallAd, true)->Name("BM_BlackCallAd/record_and_sweep");

}  // namespace
}  // namespace corvane
