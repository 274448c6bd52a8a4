// What the machine itself allows a parallel run: 1,000 independent tasks of pure arithmetic,
// each about as long as one path of the XVA benchmark on one thread, shared out one at a
// time over a oneTBB arena as the XVA paths are. The tasks share no data and need no
// memory, so T1/(n Tn) here is the most any program can show on these cores at that
// moment. On a virtual machine whose cores run at unequal speeds (other tenants on the
// same hardware) it stays well below 100 %, and the XVA figure is best read against it.
#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cmath>
#include <cstddef>

namespace corvane {
namespace {

constexpr int kTasks = 1000;

// About 0.15 ms of exp and cos on one core.
double one_task(int task) {
  double sum = 0.0;
  for (int i = 0; i < 9000; ++i) {
    sum += std::exp(-static_cast<double>((i + task) & 1023) * 1e-3) + std::cos(static_cast<double>(i & 511) * 1e-3);
  }
  return sum;
}

// range(0): threads (0 = all cores).
void BM_HostParallelReference(benchmark::State& state) {
  const auto threads = state.range(0) == 0 ? static_cast<std::size_t>(tbb::info::default_concurrency())
                                           : static_cast<std::size_t>(state.range(0));
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  std::atomic<double> total{0.0};
  const auto run = [&] {
    tbb::parallel_for(tbb::blocked_range<int>(0, kTasks, 1), [&](const tbb::blocked_range<int>& tasks) {
      double sum = 0.0;
      for (int t = tasks.begin(); t < tasks.end(); ++t) sum += one_task(t);
      total.fetch_add(sum, std::memory_order_relaxed);
    });
  };
  // Warm, as the XVA benchmark is: the workers started and their first tasks taken.
  for (int warm_up = 0; warm_up < 3; ++warm_up) run();
  for (auto _ : state) run();
  benchmark::DoNotOptimize(total.load());
  state.counters["threads"] = static_cast<double>(threads);
}
BENCHMARK(BM_HostParallelReference)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace corvane
