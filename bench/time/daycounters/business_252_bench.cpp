// Cost of a Business/252 day count over 1, 100 and 500,000 years: the whole years between
// the ends come from sums built once, so the three should cost about the same. The first
// count over the whole range, which builds every sum, is timed on its own.
#include <benchmark/benchmark.h>

#include "time/daycounters/business_252.hpp"

namespace corvane {
namespace {

void run_span(benchmark::State& state, Date start, Date end) {
  const Business252 day_count;
  benchmark::DoNotOptimize(day_count.day_count(start, end));  // builds the sums outside the timing
  for (auto _ : state) benchmark::DoNotOptimize(day_count.day_count(start, end));
}

void BM_Business252OneYear(benchmark::State& state) { run_span(state, Date(2024, 3, 15), Date(2025, 3, 17)); }
void BM_Business252HundredYears(benchmark::State& state) {
  run_span(state, Date(2024, 3, 15), Date(2124, 3, 15));
}
void BM_Business252HundredYearsBeyondTable(benchmark::State& state) {
  run_span(state, Date(2400, 3, 15), Date(2500, 3, 15));
}
void BM_Business252ThousandYearSwap(benchmark::State& state) {
  run_span(state, Date(2025, 3, 17), Date(3025, 3, 17));
}
void BM_Business252FiveHundredThousandYears(benchmark::State& state) {
  run_span(state, Date(-250000, 1, 1), Date(250000, 1, 1));
}

// The first count over the whole date range in the process, which counts every year by
// rule once: registered first, and run once.
void BM_Business252WholeRangeFirstCount(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Business252().day_count(Date::min(), Date::max()));
}

BENCHMARK(BM_Business252WholeRangeFirstCount)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Business252OneYear);
BENCHMARK(BM_Business252HundredYears);
BENCHMARK(BM_Business252HundredYearsBeyondTable);
BENCHMARK(BM_Business252ThousandYearSwap);
BENCHMARK(BM_Business252FiveHundredThousandYears);

}  // namespace
}  // namespace corvane
