// Cost of a business-day question: is_business_day over every date of a century, for each
// calendar, inside the precomputed years (1990-2089) and beyond them (2300-2399, answered
// by the holiday rules), and of counting and stepping over business days.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "time/calendar.hpp"

namespace corvane {
namespace {

const std::vector<std::string>& calendar_names() {
  static const std::vector<std::string> names = {
      "NullCalendar",
      "WeekendsOnly",
      "TARGET",
      "UnitedStates(Settlement)",
      "UnitedStates(Sofr)",
      "Brazil(Settlement)",
      "Brazil(Exchange)",
      "Chile(SSE)",
      "UnitedKingdom(Settlement)",
      "Japan",
      "JointCalendar(JoinHolidays,TARGET,UnitedStates(Sofr))",
      "JointCalendar(JoinBusinessDays,JointCalendar(JoinHolidays,TARGET,Japan),Brazil(Exchange))",
  };
  return names;
}

void run_century(benchmark::State& state, std::int32_t first_year) {
  const Calendar calendar = Calendar::parse(calendar_names()[static_cast<std::size_t>(state.range(0))]);
  const Date first(first_year, 1, 1);
  const Date last(first_year + 99, 12, 31);
  (void)calendar.is_business_day(first);  // builds the table outside the timing
  std::int64_t days = 0;
  for (auto _ : state) {
    std::int64_t open = 0;
    for (Date d = first; d <= last; d += 1) open += calendar.is_business_day(d) ? 1 : 0;
    benchmark::DoNotOptimize(open);
    days = last - first + 1;
  }
  state.SetLabel(calendar.name());
  // Seconds per call, printed with an SI prefix ("1.6n" is 1.6 ns).
  state.counters["time_per_call"] = benchmark::Counter(
      static_cast<double>(days),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_IsBusinessDayCentury(benchmark::State& state) { run_century(state, 1990); }
void BM_IsBusinessDayBeyondTable(benchmark::State& state) { run_century(state, 2300); }

void BM_BusinessDaysBetweenThirtyYears(benchmark::State& state) {
  const Calendar calendar = Calendar::parse(calendar_names()[static_cast<std::size_t>(state.range(0))]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(calendar.business_days_between(Date(2024, 3, 15), Date(2054, 3, 15)));
  }
  state.SetLabel(calendar.name());
}

void BM_AdvanceTenThousandBusinessDays(benchmark::State& state) {
  const Calendar calendar = Calendar::parse(calendar_names()[static_cast<std::size_t>(state.range(0))]);
  for (auto _ : state) {
    benchmark::DoNotOptimize(calendar.advance(Date(2024, 3, 15), 10000, TimeUnit::Days));
  }
  state.SetLabel(calendar.name());
}

void each_calendar(benchmark::internal::Benchmark* b) {
  for (std::size_t i = 0; i < calendar_names().size(); ++i) b->Arg(static_cast<std::int64_t>(i));
}

BENCHMARK(BM_IsBusinessDayCentury)->Apply(each_calendar);
BENCHMARK(BM_IsBusinessDayBeyondTable)->Apply(each_calendar);
BENCHMARK(BM_BusinessDaysBetweenThirtyYears)->Arg(2)->Arg(9)->Arg(11);
BENCHMARK(BM_AdvanceTenThousandBusinessDays)->Arg(2)->Arg(9)->Arg(11);

}  // namespace
}  // namespace corvane
