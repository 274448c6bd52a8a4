#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ad/tape.hpp"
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

}  // namespace
}  // namespace corvane
