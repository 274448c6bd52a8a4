#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ad/tape.hpp"
#include "time/period.hpp"
#include "rates/discount_term_structure.hpp"

namespace corvane {
namespace {

// A 50-pillar curve (quarterly to 12.5 years) queried by date across its range, as a
// pricer does once per cash flow. The Dual run records on a tape rewound to its mark after
// each query, so the figure is the query alone with its tape node.
template <Scalar T>
DiscountTermStructure<T> fifty_pillar_curve(Interpolator interpolator) {
  const Date reference(2025, 1, 2);
  std::vector<Date> dates;
  std::vector<T> factors;
  for (int i = 0; i < 50; ++i) {
    dates.push_back(reference + 91 * i);
    factors.push_back(T(std::exp(-0.035 * 91.0 * i / 365.0)));
  }
  return DiscountTermStructure<T>(std::move(dates), std::move(factors), DayCounter::Actual365, interpolator, true);
}

template <Scalar T>
void BM_DiscountFactorQuery(benchmark::State& state) {
  const auto interpolator = static_cast<Interpolator>(state.range(0));
  Tape::start_recording();
  auto curve = fifty_pillar_curve<T>(interpolator);
  if constexpr (std::is_same_v<T, Dual>) curve.put_pillars_on_tape();
  Tape::set_mark();
  const Date reference = curve.reference_date();
  std::int64_t day = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.discount_factor(reference + day));
    day = day > 4400 ? 1 : day + 37;
    if constexpr (std::is_same_v<T, Dual>) Tape::rewind_to_mark();
  }
  Tape::stop_recording();
  state.SetLabel(std::string(to_text(interpolator)));
}

BENCHMARK_TEMPLATE(BM_DiscountFactorQuery, double)->DenseRange(0, 2);
BENCHMARK_TEMPLATE(BM_DiscountFactorQuery, Dual)->DenseRange(0, 2);

// A SOFR-like curve of 30 pillars (the reference date, weeks, months, then years to 30Y)
// under Actual/360, log-linear in plain doubles: the curve a swap pricer reads per cash
// flow. Queries step through the whole range by 37 days, so most fall in a new segment.
void BM_DiscountFactorQuery30LogLinear(benchmark::State& state) {
  const Date reference(2025, 1, 2);
  const std::vector<Period> tenors = {
      Period(1, TimeUnit::Weeks),   Period(2, TimeUnit::Weeks),   Period(1, TimeUnit::Months),
      Period(2, TimeUnit::Months),  Period(3, TimeUnit::Months),  Period(4, TimeUnit::Months),
      Period(5, TimeUnit::Months),  Period(6, TimeUnit::Months),  Period(7, TimeUnit::Months),
      Period(8, TimeUnit::Months),  Period(9, TimeUnit::Months),  Period(10, TimeUnit::Months),
      Period(11, TimeUnit::Months), Period(12, TimeUnit::Months), Period(18, TimeUnit::Months),
      Period(2, TimeUnit::Years),   Period(3, TimeUnit::Years),   Period(4, TimeUnit::Years),
      Period(5, TimeUnit::Years),   Period(6, TimeUnit::Years),   Period(7, TimeUnit::Years),
      Period(8, TimeUnit::Years),   Period(9, TimeUnit::Years),   Period(10, TimeUnit::Years),
      Period(12, TimeUnit::Years),  Period(15, TimeUnit::Years),  Period(20, TimeUnit::Years),
      Period(25, TimeUnit::Years),  Period(30, TimeUnit::Years)};
  std::vector<Date> dates = {reference};
  std::vector<double> factors = {1.0};
  for (const Period& tenor : tenors) {
    const Date date = reference + tenor;
    const double t = (date - reference) / 360.0;
    dates.push_back(date);
    factors.push_back(std::exp(-(0.043 + 0.004 * std::log1p(t)) * t));
  }
  const DiscountTermStructure<double> curve(std::move(dates), std::move(factors), DayCounter::Actual360,
                                            Interpolator::LogLinear, true);
  std::int64_t day = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.discount_factor(reference + day));
    day = day > 10900 ? 1 : day + 37;
  }
}
BENCHMARK(BM_DiscountFactorQuery30LogLinear);

}  // namespace
}  // namespace corvane
