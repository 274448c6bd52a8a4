#include <benchmark/benchmark.h>

#include "ad/tape.hpp"
#include "volatility/interpolated_volatility_surface.hpp"

namespace corvane {
namespace {

// A caplet surface of 20 expiries (quarterly to five years) by 10 strikes, read at points
// between the nodes. Argument 0 runs with the tape off; 1 records, rewinding to the mark
// after each lookup.
InterpolatedVolatilitySurface caplet_surface() {
  VolatilitySurfaceNodes nodes;
  for (int e = 1; e <= 20; ++e) {
    for (int k = 0; k < 10; ++k) {
      nodes[Period(3 * e, TimeUnit::Months)].emplace(F64Key(0.01 + 0.005 * k),
                                                     Dual(0.2 + 0.002 * e + 0.01 * (k - 4.5) * (k - 4.5) / 20.0));
    }
  }
  return InterpolatedVolatilitySurface(MarketIndexKind::TermSOFR3m, nodes, Date(2025, 1, 15), VolatilityType::Black,
                                       ExtrapolationPolicy::Flat, SmileType::Strike);
}

void BM_VolatilitySurfaceLookup(benchmark::State& state) {
  const bool recording = state.range(0) == 1;
  Tape::start_recording();
  auto surface = caplet_surface();
  surface.put_pillars_on_tape();
  Tape::set_mark();
  if (!recording) Tape::stop_recording();
  int step = 0;
  for (auto _ : state) {
    const Period expiry(4 + (step % 56), TimeUnit::Months);
    benchmark::DoNotOptimize(surface.volatility_from_period(expiry, 0.012 + 0.00041 * (step % 100)));
    step = step == 9999 ? 0 : step + 1;
    if (recording) Tape::rewind_to_mark();
  }
  Tape::stop_recording();
  Tape::rewind_to_init();
  state.SetLabel(recording ? "recording" : "tape off");
}

BENCHMARK(BM_VolatilitySurfaceLookup)->Arg(0)->Arg(1);

}  // namespace
}  // namespace corvane
