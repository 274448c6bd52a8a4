// Cost of generating payment schedules: a 30-year quarterly schedule adjusted on the
// TARGET calendar, the common case behind every swap leg the library builds.
#include <benchmark/benchmark.h>

#include "time/calendar.hpp"
#include "time/day_counter.hpp"
#include "time/schedule.hpp"

namespace corvane {
namespace {

void BM_ThirtyYearQuarterlyAdjustedSchedule(benchmark::State& state) {
  // The builder is set up once outside the loop, so the timing covers build() alone. Thirty years
  // of quarters make 120 periods, and with both ends on 15 March the backward steps from 2054
  // leave no odd stub.
  const MakeSchedule builder = MakeSchedule(Date(2024, 3, 15), Date(2054, 3, 15))
                                   .with_frequency(Frequency::Quarterly)
                                   .with_calendar(Calendar::target())
                                   .with_convention(BusinessDayConvention::ModifiedFollowing)
                                   .with_termination_date_convention(BusinessDayConvention::ModifiedFollowing)
                                   .with_rule(DateGenerationRule::Backward);
  for (auto _ : state) {
    Schedule s = builder.build();
    // Handing over the data pointer keeps the dates observable; s is destroyed at the end of each
    // pass, so freeing it is timed too.
    benchmark::DoNotOptimize(s.dates().data());
  }
}
BENCHMARK(BM_ThirtyYearQuarterlyAdjustedSchedule);

void BM_ThirtyYearMonthlyEndOfMonthSchedule(benchmark::State& state) {
  // Both ends are the last day of their February, 29 in leap year 2024 and 28 in 2054, which suits
  // the end-of-month setting over 360 monthly periods.
  const MakeSchedule builder = MakeSchedule(Date(2024, 2, 29), Date(2054, 2, 28))
                                   .with_frequency(Frequency::Monthly)
                                   .with_calendar(Calendar::united_states())
                                   .with_convention(BusinessDayConvention::ModifiedFollowing)
                                   .with_end_of_month(true);
  for (auto _ : state) {
    Schedule s = builder.build();
    benchmark::DoNotOptimize(s.dates().data());
  }
}
BENCHMARK(BM_ThirtyYearMonthlyEndOfMonthSchedule);

void BM_Business252OneYearFraction(benchmark::State& state) {
  const DayCounter dc = DayCounter::Business252;
  for (auto _ : state) {
    // No untimed call comes before the loop, so whatever the first call sets up counts in the
    // figure.
    benchmark::DoNotOptimize(dc.year_fraction(Date(2024, 3, 15), Date(2025, 3, 17)));
  }
}
BENCHMARK(BM_Business252OneYearFraction);

void BM_DateParseAndFormat(benchmark::State& state) {
  for (auto _ : state) {
    const Date d = Date::parse("2024-03-15");
    benchmark::DoNotOptimize(d.to_string());
  }
}
BENCHMARK(BM_DateParseAndFormat);

}  // namespace
}  // namespace corvane
