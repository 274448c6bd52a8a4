// Cost of making legs and of computing all their amounts: a 30-year quarterly EURIBOR leg
// on the TARGET calendar (the floating side of a long swap), and a 10-year SOFR leg
// compounded daily with a two-day shifted lookback, valued halfway through its life so
// that every coupon walks its daily periods (past fixings, then curve forwards).
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

#include "instruments/cashflows/make_leg.hpp"
#include "time/calendar.hpp"

namespace corvane {
namespace {

// Holds the terms both legs share: a start on 20 March 2024, a notional of 10 million and a spread
// of 15 basis points. Only index, frequency, tenor and calendar vary, so a change here moves the
// timings of both legs.
MakeLeg<double> floating_leg_terms(MarketIndex index, Frequency frequency, Period tenor, Calendar calendar) {
  return MakeLeg<double>(AssetClass::InterestRate)
      .with_payment_structure(PaymentStructure::Bullet)
      .with_rate_type(RateType::Floating)
      .with_spread(0.0015)
      .with_forward_index(index)
      .with_payment_frequency(frequency)
      .with_calendar(calendar)
      .with_business_day_convention(BusinessDayConvention::ModifiedFollowing)
      .with_side(Side::LongReceive)
      .with_currency(Currency::EUR)
      .with_start_date(Date(2024, 3, 20))
      .with_tenor(tenor)
      .with_notional(10'000'000.0);
}

// The terms are assembled on the first call and kept for the life of the program, so the quarterly
// build benchmark times build() and not the chain of setters. The returned reference stays valid
// after the call.
const MakeLeg<double>& quarterly_terms() {
  static const MakeLeg<double> terms = floating_leg_terms(MarketIndex(MarketIndexKind::EURIBOR3m), Frequency::Quarterly,
                                                          Period(30, TimeUnit::Years), Calendar::target());
  return terms;
}

const OvernightConventions kShiftedLookback{OvernightAveraging::Compound, 2, 0, true, false};

// The conventions are set on the finished coupons, because the builder terms above do not carry
// them. Each call assembles the terms anew, so the overnight build benchmark also times the
// setters and this loop.
Leg<double> overnight_leg() {
  Leg<double> leg = floating_leg_terms(MarketIndex(MarketIndexKind::SOFR), Frequency::Annual,
                                       Period(10, TimeUnit::Years), Calendar::united_states())
                        .build();
  for (CashflowType<double>& c : leg.cashflows()) {
    // get_if gives null for a cashflow of another type, which is then left as it is.
    if (auto* coupon = c.get_if<FloatingRateCoupon<double>>()) coupon->set_overnight_conventions(kShiftedLookback);
  }
  return leg;
}

double total_coupon_amount(const Leg<double>& leg) {
  double total = 0.0;
  for (const CashflowType<double>& c : leg.cashflows()) {
    if (const auto* coupon = c.get_if<FloatingRateCoupon<double>>()) total += coupon->amount();
  }
  return total;
}

void BM_BuildThirtyYearQuarterlyFloatingLeg(benchmark::State& state) {
  // The leg is destroyed at the end of each pass, so freeing its cashflows is timed along with
  // building them.
  for (auto _ : state) {
    Leg<double> leg = quarterly_terms().build();
    benchmark::DoNotOptimize(leg.cashflows().data());
  }
}
BENCHMARK(BM_BuildThirtyYearQuarterlyFloatingLeg)->Unit(benchmark::kMicrosecond);

void BM_AmountsOfThirtyYearQuarterlyFloatingLeg(benchmark::State& state) {
  const Leg<double> leg = quarterly_terms().build();
  for (auto _ : state) {
    for (const CashflowType<double>& c : leg.cashflows()) {
      // The fixing is stored through a const coupon of a const leg, so amounts can change on a leg
      // built once. It must be set before the amounts are summed.
      if (const auto* coupon = c.get_if<FloatingRateCoupon<double>>()) coupon->set_fixing(0.0325);
    }
    benchmark::DoNotOptimize(total_coupon_amount(leg));
  }
}
BENCHMARK(BM_AmountsOfThirtyYearQuarterlyFloatingLeg)->Unit(benchmark::kMicrosecond);

void BM_BuildTenYearOvernightLeg(benchmark::State& state) {
  for (auto _ : state) {
    Leg<double> leg = overnight_leg();
    benchmark::DoNotOptimize(leg.cashflows().data());
  }
}
BENCHMARK(BM_BuildTenYearOvernightLeg)->Unit(benchmark::kMicrosecond);

void BM_AmountsOfTenYearDailyCompoundedOvernightLeg(benchmark::State& state) {
  const Leg<double> leg = overnight_leg();
  const Date evaluation(2029, 6, 14);
  // The factor is 1 on the evaluation date and falls at 4% a year, so 365 days later it is
  // exp(-0.04), about 0.961. The lambda holds the evaluation date by reference and must not
  // outlive it.
  const DiscountFunction<double> discount = [&](Date d) {
    return std::exp(-0.04 * static_cast<double>(d.days_since_epoch() - evaluation.days_since_epoch()) / 365.0);
  };
  // Answers 4.3% for any index and date, so no past day lacks a fixing.
  const FixingLookup<double> fixings = [](const MarketIndex&, Date) { return std::optional<double>(0.043); };
  for (auto _ : state) {
    for (const CashflowType<double>& c : leg.cashflows()) {
      if (const auto* coupon = c.get_if<FloatingRateCoupon<double>>()) {
        coupon->set_fixing(coupon->overnight_rate(evaluation, discount, fixings));
      }
    }
    benchmark::DoNotOptimize(total_coupon_amount(leg));
  }
}
BENCHMARK(BM_AmountsOfTenYearDailyCompoundedOvernightLeg)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace corvane
