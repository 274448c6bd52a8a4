#include <benchmark/benchmark.h>

#include "ad/tape.hpp"
#include "volatility/interpolated_volatility_cube.hpp"

namespace corvane {
namespace {

// A swaption cube of 10 expiries by 10 tenors by 5 strikes (500 nodes), read at points
// between the nodes, as a swaption pricer reads it once per trade. Argument 0 runs with
// the tape off; 1 records, rewinding to the mark after each lookup, so the figure is the
// lookup with its tape nodes.
InterpolatedVolatilityCube swaption_cube() {
  const int years[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  VolatilityCubeNodes nodes;
  for (const int e : years) {
    for (const int t : years) {
      for (int k = -2; k <= 2; ++k) {
        nodes[Period(e, TimeUnit::Years)][Period(t, TimeUnit::Years)].emplace(
            F64Key(0.005 * k), Dual(0.009 + 0.0001 * e - 0.00005 * t + 0.0002 * k * k));
      }
    }
  }
  return InterpolatedVolatilityCube(MarketIndexKind::SOFR, nodes, Date(2025, 1, 15), VolatilityType::Normal,
                                    ExtrapolationPolicy::Flat, SmileType::Strike);
}

void BM_VolatilityCubeLookup(benchmark::State& state) {
  const bool recording = state.range(0) == 1;
  Tape::start_recording();
  auto cube = swaption_cube();
  cube.put_pillars_on_tape();
  Tape::set_mark();
  if (!recording) Tape::stop_recording();
  int step = 0;
  for (auto _ : state) {
    const Period expiry(7 + (step % 100), TimeUnit::Months);
    const Period tenor(30 + (step % 70), TimeUnit::Months);
    benchmark::DoNotOptimize(cube.volatility_from_period(expiry, tenor, -0.009 + 0.00037 * (step % 50)));
    step = step == 9999 ? 0 : step + 1;
    if (recording) Tape::rewind_to_mark();
  }
  Tape::stop_recording();
  Tape::rewind_to_init();
  state.SetLabel(recording ? "recording" : "tape off");
}

BENCHMARK(BM_VolatilityCubeLookup)->Arg(0)->Arg(1);

}  // namespace
}  // namespace corvane
