// Amounts of a 10-year SOFR coupon set compounded daily (40 quarterly coupons, about 2,500
// business days): the rate of every coupon from a flat curve, stored as its fixing, then
// its amount. Observed with a 2-day shifted lookback, which walks every business day, and
// with standard terms, where a future coupon needs two discount factors.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

#include "ad/scalar.hpp"
#include "ad/tape.hpp"
#include "instruments/cashflows/floating_rate_coupon.hpp"
#include "time/period.hpp"

namespace corvane {
namespace {

const Date kToday(2025, 1, 2);

template <Scalar T>
std::vector<FloatingRateCoupon<T>> sofr_coupons(const OvernightConventions& conventions) {
  std::vector<FloatingRateCoupon<T>> coupons;
  coupons.reserve(40);
  Date start = kToday;
  for (int q = 1; q <= 40; ++q) {
    const Date end = kToday + Period(3 * q, TimeUnit::Months);
    coupons.emplace_back(MarketIndex(MarketIndexKind::SOFR), start, end, end + 2, 1e7, T(0.001));
    coupons.back().set_overnight_conventions(conventions);
    start = end;
  }
  return coupons;
}

template <Scalar T>
double all_amounts(const std::vector<FloatingRateCoupon<T>>& coupons, const T& zero_rate) {
  const DiscountFunction<T> curve = [&zero_rate](Date d) -> T {
    using std::exp;
    return T(exp(-zero_rate * (static_cast<double>(d - kToday) / 365.0)));
  };
  // Only the lookback of the first coupon reaches published fixings.
  const FixingLookup<T> fixings = [](const MarketIndex&, Date d) -> std::optional<T> {
    if (d < kToday) return T(0.043);
    return std::nullopt;
  };
  double total = 0.0;
  for (const FloatingRateCoupon<T>& coupon : coupons) {
    coupon.set_fixing(coupon.overnight_rate(kToday, curve, fixings));
    total += value(coupon.amount());
  }
  return total;
}

const OvernightConventions kShiftedLookback{OvernightAveraging::Compound, 2, 0, true, false};

void BM_DailyCompoundedSofrAmounts_Double(benchmark::State& state) {
  const auto coupons = sofr_coupons<double>(state.range(0) != 0 ? kShiftedLookback : OvernightConventions{});
  for (auto _ : state) benchmark::DoNotOptimize(all_amounts(coupons, 0.04));
}
BENCHMARK(BM_DailyCompoundedSofrAmounts_Double)->Arg(1)->Arg(0)->ArgName("lookback")->Unit(benchmark::kMicrosecond);

void BM_DailyCompoundedSofrAmounts_Dual(benchmark::State& state) {
  const auto coupons = sofr_coupons<Dual>(state.range(0) != 0 ? kShiftedLookback : OvernightConventions{});
  Tape::start_recording();
  Tape::set_mark();
  for (auto _ : state) {
    const Dual zero_rate = 0.04;
    benchmark::DoNotOptimize(all_amounts(coupons, zero_rate));
    Tape::rewind_to_mark();
  }
  Tape::stop_recording();
  Tape::rewind_to_init();
}
BENCHMARK(BM_DailyCompoundedSofrAmounts_Dual)->Arg(1)->Arg(0)->ArgName("lookback")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
