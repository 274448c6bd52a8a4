/*
 * Checks how MakeLeg turns a set of terms into a leg: the order, dates and notionals of its flows,
 * the coupon amounts, and the errors for missing or conflicting terms. Most tests start from a
 * complete one-year quarterly set of terms, override a few settings, call build, and reduce the
 * leg to a flat list of flows or coupon amounts. Settings are only judged when build runs, in a
 * fixed order. The last test repeats the work with Dual numbers and depends on the tape being
 * started before the legs are built and rewound at the end.
 */
#include "instruments/cashflows/make_leg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "instruments/rates/leg_flows_testing.hpp"
#include "support/euribor_indices.hpp"
#include "support/expect_cv_error.hpp"
#include "support/non_finite.hpp"
#include "support/rate_definitions.hpp"

namespace corvane {
namespace {

// Four quarterly periods on a notional of 100, without a rate, spread or index. Tests change a
// term by calling its setter again, since the later value replaces the earlier one.
template <Scalar T = double>
MakeLeg<T> leg_terms(PaymentStructure structure, RateType rate_type) {
  return MakeLeg<T>(AssetClass::InterestRate)
      .with_payment_structure(structure)
      .with_rate_type(rate_type)
      .with_payment_frequency(Frequency::Quarterly)
      .with_side(Side::LongReceive)
      .with_currency(Currency::EUR)
      .with_start_date(Date(2024, 1, 15))
      .with_end_date(Date(2025, 1, 15))
      .with_notional(100.0);
}

// Completes the base terms for a fixed leg. The rate is converted to T here, so with Dual the
// builder receives a Dual rate and not a plain number.
template <Scalar T = double>
MakeLeg<T> fixed_terms(PaymentStructure structure, double rate = 0.05) {
  return leg_terms<T>(structure, RateType::Fixed).with_rate(InterestRate<T>(T(rate), kAct360Annual));
}

// Completes the base terms for a floating leg with a spread of 0.01, which the cap, floor and
// derivative checks below add to their fixings.
template <Scalar T = double>
MakeLeg<T> floating_terms(PaymentStructure structure = PaymentStructure::Bullet) {
  return leg_terms<T>(structure, RateType::Floating).with_spread(T(0.01)).with_forward_index(kEuribor3m);
}

// For a coupon the compared number is its notional, for a principal flow its amount. The size
// assertion leaves only this helper when it fails, not the calling test, but it does keep the
// indexing below in range.
void expect_flows(const std::vector<Flow>& got, const std::vector<Flow>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("flow " + std::to_string(i));
    EXPECT_EQ(kind_name(got[i].kind), kind_name(expected[i].kind));
    EXPECT_EQ(got[i].date, expected[i].date);
    EXPECT_NEAR(got[i].amount_or_notional, expected[i].amount_or_notional, 1e-12);
  }
}

// The coupon amounts of a leg, in order, after storing `fixing` in every floating coupon.
template <Scalar T>
std::vector<double> coupon_amounts(const Leg<T>& leg, double fixing = 0.0) {
  std::vector<double> amounts;
  // Principal flows match none of the three coupon types and are skipped, so entry k of the result
  // is the k-th coupon and not cash flow k.
  for (const CashflowType<T>& c : leg.cashflows()) {
    if (const auto* fixed = c.template get_if<FixedRateCoupon<T>>()) amounts.push_back(value(fixed->amount()));
    if (const auto* floating = c.template get_if<FloatingRateCoupon<T>>()) {
      // This changes the caller's leg, although it is passed as const: the fixing stays in the
      // coupon after the call. The Dual test relies on that.
      floating->set_fixing(T(fixing));
      amounts.push_back(value(floating->amount()));
    }
    if (const auto* option = c.template get_if<OptionEmbeddedCoupon<T>>()) {
      // The fixing goes into a local copy, so unlike for floating coupons the leg's own coupon is
      // not written to.
      OptionEmbeddedCoupon<T> fixed_copy = *option;
      fixed_copy.set_fixing(T(fixing));
      amounts.push_back(value(fixed_copy.amount()));
    }
  }
  return amounts;
}

double sum_of(CashflowKind kind, const std::vector<Flow>& fs) {
  double total = 0.0;
  for (const Flow& f : fs) {
    if (f.kind == kind) total += f.amount_or_notional;
  }
  return total;
}

// Five annual periods under Actual/360 at 5 % on 1,000,000: the leap years 2024 and 2028
// give 366-day periods, the others 365 days.
TEST(MakeLeg, FiveYearAnnualFixedLegPaysTheHandCheckedCoupons) {
  const Leg<double> leg = MakeLeg<double>(AssetClass::InterestRate)
                              .with_payment_structure(PaymentStructure::Bullet)
                              .with_rate_type(RateType::Fixed)
                              .with_rate(InterestRate<double>(0.05, kAct360Annual))
                              .with_payment_frequency(Frequency::Annual)
                              .with_side(Side::PayShort)
                              .with_currency(Currency::EUR)
                              .with_start_date(Date(2024, 1, 15))
                              .with_tenor(Period(5, TimeUnit::Years))
                              .with_notional(1'000'000.0)
                              .with_leg_id(1)
                              .build();
  const double long_period = 0.05 * 366.0 / 360.0 * 1'000'000.0;   // 50,833.33
  const double short_period = 0.05 * 365.0 / 360.0 * 1'000'000.0;  // 50,694.44
  // 29 February 2024 falls in the first period and 29 February 2028 in the fifth, so the long
  // periods stand at both ends.
  const std::vector<double> expected_amounts = {long_period, short_period, short_period, short_period, long_period};
  const std::vector<Date> ends = {Date(2025, 1, 15), Date(2026, 1, 15), Date(2027, 1, 15), Date(2028, 1, 15),
                                  Date(2029, 1, 15)};

  // Two principal flows and five coupons. The flows are not in date order: the redemption of 2029
  // sits at index 1, ahead of the coupon of 2025, and coupon k is found at k + 2.
  ASSERT_EQ(leg.cashflows().size(), 7u);
  EXPECT_EQ(leg.cashflows()[0].kind(), CashflowKind::Disbursement);
  EXPECT_EQ(leg.cashflows()[0].payment_date(), Date(2024, 1, 15));
  EXPECT_EQ(leg.cashflows()[1].kind(), CashflowKind::Redemption);
  EXPECT_EQ(leg.cashflows()[1].payment_date(), Date(2029, 1, 15));
  Date start(2024, 1, 15);
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE("coupon " + std::to_string(k));
    const auto* coupon = leg.cashflows()[k + 2].get_if<FixedRateCoupon<double>>();
    ASSERT_NE(coupon, nullptr);
    EXPECT_EQ(coupon->accrual_start_date(), start);
    EXPECT_EQ(coupon->accrual_end_date(), ends[k]);
    EXPECT_EQ(coupon->payment_date(), ends[k]);
    EXPECT_EQ(coupon->notional(), 1'000'000.0);
    EXPECT_NEAR(coupon->amount(), expected_amounts[k], 1e-8);
    // Each period must begin exactly where the previous one ended, so a gap or an overlap shows up
    // at the next coupon.
    start = ends[k];
  }
  // For a leg with coupons the first date is the first coupon date, not the start date on which
  // the notional is paid out.
  EXPECT_EQ(leg.first_date(), Date(2025, 1, 15));
  EXPECT_EQ(leg.last_date(), Date(2029, 1, 15));
  EXPECT_EQ(leg.leg_id(), 1u);
  EXPECT_EQ(leg.side(), Side::PayShort);
  EXPECT_EQ(leg.currency(), Currency::EUR);
  EXPECT_EQ(leg.asset_class(), AssetClass::InterestRate);
  // The assertion guards the dereference below: reading an empty optional would be undefined
  // behaviour.
  ASSERT_TRUE(leg.rate().has_value());
  EXPECT_EQ(leg.rate()->rate(), 0.05);
  EXPECT_FALSE(leg.spread().has_value());
  EXPECT_FALSE(leg.forward_index().has_value());
  EXPECT_FALSE(leg.discount_index().has_value());
  EXPECT_TRUE(leg.is_linear());
}

TEST(MakeLeg, PaymentStructuresLayOutTheirFlowsInOrder) {
  using K = CashflowKind;
  const Date d0(2024, 1, 15), d1(2024, 4, 15), d2(2024, 7, 15), d3(2024, 10, 15), d4(2025, 1, 15);
  // A bullet leg lists both principal flows and then the coupons, each on the full notional
  // because nothing is repaid before d4.
  expect_flows(flows(fixed_terms(PaymentStructure::Bullet).build()),
               {{K::Disbursement, d0, 100}, {K::Redemption, d4, 100}, {K::FixedRateCoupon, d1, 100},
                {K::FixedRateCoupon, d2, 100}, {K::FixedRateCoupon, d3, 100}, {K::FixedRateCoupon, d4, 100}});
  // Here the redemptions follow the coupons. Each repays 100 / 4 = 25, and a coupon accrues on the
  // balance before the repayment made on its own date, hence 100, 75, 50, 25.
  expect_flows(flows(floating_terms(PaymentStructure::EqualRedemptions).build()),
               {{K::Disbursement, d0, 100}, {K::FloatingRateCoupon, d1, 100}, {K::FloatingRateCoupon, d2, 75},
                {K::FloatingRateCoupon, d3, 50}, {K::FloatingRateCoupon, d4, 25}, {K::Redemption, d1, 25},
                {K::Redemption, d2, 25}, {K::Redemption, d3, 25}, {K::Redemption, d4, 25}});
  // A zero-coupon leg ignores the rate type, strikes and forward index, and keeps no rate.
  const Leg<double> zero = leg_terms(PaymentStructure::Zero, RateType::Fixed)
                               .with_floorlet_strike(0.0)
                               .with_forward_index(kEuribor3m)
                               .build();
  // Without coupons the leg's first date is the start itself, unlike for the coupon legs above.
  expect_flows(flows(zero), {{K::Disbursement, d0, 100}, {K::Redemption, d4, 100}});
  EXPECT_EQ(zero.first_date(), d0);
  EXPECT_EQ(zero.last_date(), d4);
  EXPECT_FALSE(zero.forward_index().has_value());
  EXPECT_FALSE(zero.rate().has_value());
  // Start equal to end: one date, principal exchanged on it.
  expect_flows(flows(leg_terms(PaymentStructure::Zero, RateType::Fixed).with_end_date(d0).build()),
               {{K::Disbursement, d0, 100}, {K::Redemption, d0, 100}});
}

// Quarterly from Thursday 2024-02-15 to Saturday 2025-02-15 on weekdays: the schedule adjusts
// every date but the last. Paying on business days moves the flows due on that Saturday and
// nothing else, and the last period still accrues to it.
TEST(MakeLeg, PaymentsOnBusinessDaysMoveWhatFallsDueOnAHolidayButNotTheAccrual) {
  // The neighbouring business days are Friday the 14th and Monday the 17th, which gives Preceding
  // and Following different results.
  const Date saturday(2025, 2, 15);
  // An empty on_business_days means that the setter is not called at all, so the last row pins the
  // default, which must behave like false.
  const struct {
    const char* name;
    PaymentStructure structure;
    BusinessDayConvention convention;
    std::optional<bool> on_business_days;
    Date paid;
  } cases[] = {
      {"bullet, following", PaymentStructure::Bullet, BusinessDayConvention::Following, true, Date(2025, 2, 17)},
      {"bullet, preceding", PaymentStructure::Bullet, BusinessDayConvention::Preceding, true, Date(2025, 2, 14)},
      {"amortising, following", PaymentStructure::EqualRedemptions, BusinessDayConvention::Following, true,
       Date(2025, 2, 17)},
      {"unadjusted", PaymentStructure::Bullet, BusinessDayConvention::Unadjusted, true, saturday},
      {"not asked", PaymentStructure::Bullet, BusinessDayConvention::Following, false, saturday},
      {"unset", PaymentStructure::Bullet, BusinessDayConvention::Following, std::nullopt, saturday},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeLeg<double> terms = fixed_terms(c.structure)
                                .with_start_date(Date(2024, 2, 15))
                                .with_end_date(saturday)
                                .with_calendar(Calendar::weekends_only())
                                .with_business_day_convention(c.convention);
    // The setter returns the changed builder, and its result has to be assigned back to take
    // effect.
    if (c.on_business_days) terms = terms.with_payments_on_business_days(*c.on_business_days);
    const Leg<double> leg = terms.build();
    // The same terms with the option switched off serve as the baseline, so any difference between
    // the two legs comes from that option alone.
    const Leg<double> as_scheduled = terms.with_payments_on_business_days(false).build();
    // The leg's last date remains the scheduled Saturday even when the final payment moves to
    // Monday the 17th.
    EXPECT_EQ(leg.last_date(), saturday);
    // Periods and amounts are compared exactly, without a tolerance, because moving a payment must
    // not touch their calculation at all.
    EXPECT_EQ(accrual_periods(leg), accrual_periods(as_scheduled));
    EXPECT_EQ(coupon_amounts(leg), coupon_amounts(as_scheduled));
    const std::vector<Flow> paid = flows(leg);
    const std::vector<Flow> scheduled = flows(as_scheduled);
    ASSERT_EQ(paid.size(), scheduled.size());
    for (std::size_t i = 0; i < paid.size(); ++i) {
      SCOPED_TRACE("flow " + std::to_string(i));
      // Flows due on the Saturday must carry the row's date, and the others must match the
      // baseline.
      EXPECT_EQ(paid[i].date, scheduled[i].date == saturday ? c.paid : scheduled[i].date);
    }
    // The final coupon and the final redemption both fall on the Saturday. Without this count the
    // loop above could pass with nothing to move.
    EXPECT_EQ(std::count_if(scheduled.begin(), scheduled.end(), [&](const Flow& f) { return f.date == saturday; }), 2);
  }
}

TEST(MakeLeg, EqualRedemptionsRepayTheNotional) {
  const Leg<double> leg = MakeLeg<double>(AssetClass::FixedIncome)
                              .with_payment_structure(PaymentStructure::EqualRedemptions)
                              .with_rate_type(RateType::Fixed)
                              .with_rate(InterestRate<double>(0.04, kThirty360Annual))
                              .with_payment_frequency(Frequency::Monthly)
                              .with_side(Side::LongReceive)
                              .with_currency(Currency::USD)
                              .with_start_date(Date(2024, 3, 31))
                              .with_tenor(Period(7, TimeUnit::Years))
                              .with_notional(1'000'000.0)
                              .build();
  const std::vector<Flow> fs = flows(leg);
  // Each redemption is 1,000,000 / 84 = 11,904.76..., which has no exact binary form, so the sum
  // is compared with a tolerance.
  EXPECT_NEAR(sum_of(CashflowKind::Redemption, fs), 1'000'000.0, 1e-6);
  // Seven years of monthly periods give 7 * 12 = 84 redemptions, even though the start on the 31st
  // has no counterpart in shorter months.
  EXPECT_EQ(std::count_if(fs.begin(), fs.end(), [](const Flow& f) { return f.kind == CashflowKind::Redemption; }), 84);
  // Each coupon accrues on what is still outstanding at the start of its period.
  double outstanding = 1'000'000.0;
  // The balance can be tracked in one pass because coupons come in period order. The first accrues
  // on 1,000,000, the second on 988,095.24 and the last on 11,904.76.
  for (const Flow& f : fs) {
    if (f.kind != CashflowKind::FixedRateCoupon) continue;
    EXPECT_NEAR(f.amount_or_notional, outstanding, 1e-6);
    outstanding -= 1'000'000.0 / 84.0;
  }
}

// 10 % over two periods of exactly one year: a level payment of 57.619..., discounted over
// both years for the second one, repays the whole notional.
TEST(MakeLeg, EqualPaymentsLegIsATrueAnnuity) {
  const Leg<double> leg = leg_terms(PaymentStructure::EqualPayments, RateType::Fixed)
                              .with_rate(InterestRate<double>(0.10, kThirty360Annual))
                              .with_payment_frequency(Frequency::Annual)
                              .with_end_date(Date(2026, 1, 15))
                              .build();
  using K = CashflowKind;
  // The level payment is 100 / (1 / 1.1 + 1 / 1.21) = 57.619. Interest of 10 in the first year
  // leaves 47.619 to repay, so the second coupon accrues on 52.381, which is also the final
  // redemption.
  expect_flows(flows(leg), {{K::Disbursement, Date(2024, 1, 15), 100},
                            {K::FixedRateCoupon, Date(2025, 1, 15), 100},
                            {K::FixedRateCoupon, Date(2026, 1, 15), 52.38095238095238},
                            {K::Redemption, Date(2025, 1, 15), 47.61904761904762},
                            {K::Redemption, Date(2026, 1, 15), 52.38095238095238}});
  const std::vector<double> interest = coupon_amounts(leg);
  // Interest and principal must add up to the same payment in both years: 10 + 47.619 and 5.238 +
  // 52.381.
  EXPECT_NEAR(interest[0] + 47.61904761904762, 57.61904761904762, 1e-12);
  EXPECT_NEAR(interest[1] + 52.38095238095238, 57.61904761904762, 1e-12);
}

// Irregular periods (a short first stub, month lengths under Actual/365): every period
// still pays the same total, and the principal is repaid in full.
TEST(MakeLeg, EqualPaymentsAreLevelOverIrregularPeriods) {
  const Leg<double> leg = MakeLeg<double>(AssetClass::FixedIncome)
                              .with_payment_structure(PaymentStructure::EqualPayments)
                              .with_rate_type(RateType::Fixed)
                              .with_rate(InterestRate<double>(
                                  0.065, RateDefinition(DayCounter::Actual365, Compounding::Simple, Frequency::Monthly)))
                              .with_payment_frequency(Frequency::Monthly)
                              .with_side(Side::LongReceive)
                              .with_currency(Currency::GBP)
                              .with_start_date(Date(2024, 2, 10))
                              .with_end_date(Date(2034, 1, 25))
                              .with_notional(250'000.0)
                              .build();
  const std::vector<double> interest = coupon_amounts(leg);
  std::vector<double> redemptions;
  // Coupons and redemptions are stored in separate runs, so they are collected into two lists and
  // matched by period index afterwards.
  for (const CashflowType<double>& c : leg.cashflows()) {
    if (const auto* r = c.get_if<Redemption>()) redemptions.push_back(r->amount());
  }
  ASSERT_EQ(interest.size(), redemptions.size());
  // Rolling backward from 25 January 2034 gives 119 whole months down to 25 February 2024, plus a
  // 15-day stub from the 10th: 120 periods.
  ASSERT_EQ(interest.size(), 120u);
  EXPECT_NEAR(std::accumulate(redemptions.begin(), redemptions.end(), 0.0), 250'000.0, 1e-8);
  // Period 0 is the stub and serves as the reference. Its 15 days earn only about 250,000 * 0.065
  // * 15 / 365 = 667.81, so its redemption has to be larger than the next one to reach the same
  // total.
  for (std::size_t k = 1; k < interest.size(); ++k) {
    EXPECT_NEAR(interest[k] + redemptions[k], interest[0] + redemptions[0], 1e-10 * 250'000.0) << "period " << k;
  }
}

TEST(MakeLeg, DefaultRuleRollsBulletLegsForwardAndAmortisingLegsBackward) {
  // Fifteen months quarterly leave a two-month stub: at the end when rolling forward, at
  // the start when rolling backward.
  const auto dates_of = [](const Leg<double>& leg) {
    // The accrual end dates alone are enough to locate the stub: it shows in the first entry when
    // rolling backward and in the last but one when rolling forward.
    std::vector<Date> dates;
    for (const CashflowType<double>& c : leg.cashflows()) {
      if (const auto* f = c.get_if<FixedRateCoupon<double>>()) dates.push_back(f->accrual_end_date());
    }
    return dates;
  };
  // From 2024-01-15 to this date there are four whole quarters and two more months, so both
  // directions produce five coupons.
  const Date end(2025, 3, 15);
  // Counting from the start keeps the 15th of April, July, October and January; the short period
  // runs from 2025-01-15 to the end.
  EXPECT_EQ(dates_of(fixed_terms(PaymentStructure::Bullet).with_end_date(end).build()),
            (std::vector<Date>{Date(2024, 4, 15), Date(2024, 7, 15), Date(2024, 10, 15), Date(2025, 1, 15), end}));
  // Counting from the end puts the short period first, from 2024-01-15 to 2024-03-15.
  EXPECT_EQ(dates_of(fixed_terms(PaymentStructure::EqualRedemptions).with_end_date(end).build()),
            (std::vector<Date>{Date(2024, 3, 15), Date(2024, 6, 15), Date(2024, 9, 15), Date(2024, 12, 15), end}));
  // An explicit rule overrides the bullet default, so this leg starts with the stub of the
  // amortising one.
  EXPECT_EQ(dates_of(fixed_terms(PaymentStructure::Bullet)
                         .with_end_date(end)
                         .with_date_generation_rule(DateGenerationRule::Backward)
                         .build())
                .front(),
            Date(2024, 3, 15));
  // The end date wins over a tenor; a first coupon date one day after the start is the
  // schedule's first date.
  EXPECT_EQ(dates_of(fixed_terms(PaymentStructure::Bullet).with_tenor(Period(10, TimeUnit::Years)).build()).back(),
            Date(2025, 1, 15));
  // One day after the start is the earliest date accepted; the start date itself is refused, as a
  // row further down checks.
  EXPECT_EQ(dates_of(fixed_terms(PaymentStructure::Bullet).with_first_coupon_date(Date(2024, 1, 16)).build()).front(),
            Date(2024, 1, 16));
}

TEST(MakeLeg, CappedAndFlooredLegsBoundTheFixingBeforeTheSpread) {
  const Leg<double> capped = floating_terms().with_caplet_strike(0.05).build();
  const Leg<double> collared = floating_terms().with_caplet_strike(0.05).with_floorlet_strike(0.01).build();
  EXPECT_TRUE(capped.is_linear());
  EXPECT_EQ(capped.cashflows()[2].kind(), CashflowKind::OptionEmbeddedCoupon);
  // The 91 days include 29 February 2024.
  const double accrual = 91.0 / 360.0 * 100.0;  // first period, 15 Jan to 15 Apr 2024
  struct Row {
    double fixing;
    double capped_rate;
    double collared_rate;
  };
  // The spread of 0.01 is added after bounding. A fixing of 0.07 is capped at 0.05 and pays 0.06;
  // a cap on the all-in rate would pay 0.05. A fixing of -0.01 pays 0.0 with the cap alone, but
  // 0.02 with the collar, whose floor lifts it to 0.01 first.
  const Row rows[] = {{0.07, 0.06, 0.06}, {0.03, 0.04, 0.04}, {0.0, 0.01, 0.02}, {-0.01, 0.0, 0.02}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fixing);
    // Only the first coupon is compared, since the accrual above covers that period alone. The
    // same leg serves all rows because each call sets the fixing on copies.
    EXPECT_NEAR(coupon_amounts(capped, row.fixing)[0], row.capped_rate * accrual, 1e-12);
    EXPECT_NEAR(coupon_amounts(collared, row.fixing)[0], row.collared_rate * accrual, 1e-12);
  }
  ASSERT_TRUE(collared.spread().has_value());
  EXPECT_EQ(*collared.spread(), 0.01);
  EXPECT_EQ(collared.forward_index(), kEuribor3m);
  EXPECT_FALSE(collared.rate().has_value());
}

TEST(MakeLeg, ExplicitFlowsComeInDateOrder) {
  // The dates are listed out of order on purpose: std::map sorts by key, so the flows come out by
  // date however the caller wrote them.
  std::map<Date, double> redemptions = {{Date(2027, 1, 1), 40.0}, {Date(2026, 1, 1), 35.0}, {Date(2026, 7, 1), 25.0}};
  const Leg<double> leg = MakeLeg<double>(AssetClass::FixedIncome)
                              .with_payment_structure(PaymentStructure::Other)
                              .with_payment_frequency(Frequency::Annual)
                              .with_side(Side::LongReceive)
                              .with_currency(Currency::CHF)
                              .with_rate_type(RateType::Fixed)
                              .with_forward_index(kEuribor3m)
                              .with_disbursements({{Date(2025, 1, 1), 100.0}})
                              .with_redemptions(redemptions)
                              .build();
  using K = CashflowKind;
  // The disbursement comes first, then the redemptions by date. Neither a start date nor a
  // notional was set, as both follow from the given flows.
  expect_flows(flows(leg), {{K::Disbursement, Date(2025, 1, 1), 100},
                            {K::Redemption, Date(2026, 1, 1), 35},
                            {K::Redemption, Date(2026, 7, 1), 25},
                            {K::Redemption, Date(2027, 1, 1), 40}});
  EXPECT_EQ(leg.first_date(), Date(2025, 1, 1));
  EXPECT_EQ(leg.last_date(), Date(2027, 1, 1));
  // The forward index given to the builder is dropped, as it is for a zero-coupon leg.
  EXPECT_FALSE(leg.forward_index().has_value());

  // Leaves out the rate type, start date and notional to show that explicit flows do not need
  // them. OtherFrequency is accepted here, while a bullet leg, which needs a generated schedule,
  // refuses it.
  const auto other = [](std::map<Date, double> disbursements, std::map<Date, double> redemptions) {
    return MakeLeg<double>(AssetClass::FixedIncome)
        .with_payment_structure(PaymentStructure::Other)
        .with_payment_frequency(Frequency::OtherFrequency)
        .with_side(Side::LongReceive)
        .with_currency(Currency::CHF)
        .with_disbursements(std::move(disbursements))
        .with_redemptions(std::move(redemptions))
        .build();
  };
  const Leg<double> empty = other({}, {});
  EXPECT_TRUE(empty.cashflows().empty());
  // With no flows there is no date to take, so both ends fall back to 1970-01-01.
  EXPECT_EQ(empty.first_date(), Date(1970, 1, 1));
  EXPECT_EQ(empty.last_date(), Date(1970, 1, 1));
  // Totals within 1e-6 balance, also with redemptions given as negative amounts.
  EXPECT_EQ(other({{Date(2025, 1, 1), 100.0}}, {{Date(2026, 1, 1), 99.9999995}}).cashflows().size(), 2u);
  EXPECT_EQ(other({{Date(2025, 1, 1), 100.0}}, {{Date(2026, 1, 1), -100.0}}).cashflows().size(), 2u);
  const double inf = std::numeric_limits<double>::infinity();
  // A gap of 0.01 exceeds the tolerance. The other rows defeat a simple comparison: a difference
  // involving NaN is NaN, infinity minus infinity is NaN too, and two amounts of 1.5e308 overflow
  // to infinity when added. As comparisons with NaN are false, the check must accept only a proven
  // balance and not merely reject a proven gap.
  const std::vector<std::pair<std::map<Date, double>, std::map<Date, double>>> unbalanced = {
      {{{Date(2025, 1, 1), 100.0}}, {{Date(2026, 1, 1), 99.99}}},
      {{{Date(2025, 1, 1), kNaN}}, {{Date(2026, 1, 1), kNaN}}},
      {{{Date(2025, 1, 1), inf}}, {{Date(2026, 1, 1), inf}}},
      {{{Date(2025, 1, 1), 1.5e308}, {Date(2025, 2, 1), 1.5e308}}, {{Date(2026, 1, 1), 1.5e308}, {Date(2026, 2, 1), 1.5e308}}},
  };
  for (const auto& [d, r] : unbalanced) {
    // Reads the first disbursement as the label, so a row must hold at least one.
    SCOPED_TRACE(d.begin()->second);
    expect_cv_error([&] { (void)other(d, r); }, CvErrorKind::InvalidValue,
                    "Invalid value error: Notional and redemption must be equal");
  }
}

TEST(MakeLeg, FailsOnTheFirstMissingSetting) {
  using PS = PaymentStructure;
  // A setter called on a const builder returns a new one and leaves the original as it was, so the
  // rows can branch from these shared starting points without affecting one another.
  const MakeLeg<double> none(AssetClass::InterestRate);
  const MakeLeg<double> common = none.with_payment_structure(PS::Bullet)
                                     .with_payment_frequency(Frequency::Quarterly)
                                     .with_side(Side::LongReceive)
                                     .with_currency(Currency::EUR);
  // Has neither a tenor nor an end date, so rows built on it must supply one of them to get as far
  // as the notional check.
  const MakeLeg<double> dated = common.with_rate_type(RateType::Floating).with_start_date(Date(2024, 1, 15));
  const MakeLeg<double> other = common.with_payment_structure(PS::Other);
  struct Row {
    const char* name;
    MakeLeg<double> builder;
    const char* missing;
  };
  // Each row sets just enough to reach the next check, and most lack later settings too, so the
  // table pins the order of the checks as well as their presence. The capped row, for example, has
  // neither spread nor forward index and must report the spread. Swapping two checks in the
  // builder changes the reported name.
  const Row rows[] = {
      {"nothing", none, "Structure"},
      {"structure", none.with_payment_structure(PS::Bullet), "Payment frequency"},
      {"frequency", none.with_payment_structure(PS::Other).with_payment_frequency(Frequency::Annual), "Side"},
      {"side", none.with_payment_structure(PS::Zero).with_payment_frequency(Frequency::Annual).with_side(Side::PayShort),
       "Currency"},
      {"currency", common, "Rate type"},
      {"rate type", common.with_rate_type(RateType::Fixed), "Start date"},
      {"start", dated, "Tenor"},
      {"tenor", dated.with_tenor(Period(2, TimeUnit::Years)), "Notional"},
      {"fixed notional", dated.with_rate_type(RateType::Fixed).with_tenor(Period(2, TimeUnit::Years)).with_notional(1.0),
       "Rate"},
      {"equal payments", dated.with_rate_type(RateType::Fixed).with_payment_structure(PS::EqualPayments)
                             .with_tenor(Period(2, TimeUnit::Years)).with_notional(1.0),
       "Rate"},
      {"floating notional", dated.with_tenor(Period(2, TimeUnit::Years)).with_notional(1.0), "Spread"},
      {"spread", dated.with_tenor(Period(2, TimeUnit::Years)).with_notional(1.0).with_spread(0.0),
       "Forward Market Index"},
      {"capped spread", dated.with_tenor(Period(2, TimeUnit::Years)).with_notional(1.0).with_caplet_strike(0.05),
       "Spread"},
      {"zero without notional", common.with_payment_structure(PS::Zero).with_start_date(Date(2024, 1, 15))
                                    .with_end_date(Date(2025, 1, 15)),
       "Notional"},
      {"other", other, "Disbursements"},
      {"disbursements", other.with_disbursements({}), "Redemptions"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A missing setting has its own error kind, distinct from InvalidValue, which is used for
    // settings that are present but unusable.
    expect_cv_error([&] { (void)row.builder.build(); }, CvErrorKind::ValueNotSet,
                    std::string("Value not set error: ") + row.missing);
  }
}

TEST(MakeLeg, RefusesBadCombinationsOfSettings) {
  using PS = PaymentStructure;
  struct Row {
    const char* name;
    MakeLeg<double> builder;
    const char* message;
  };
  // Apart from the floating annuity, the rows start from complete terms, so the overridden setting
  // alone causes the error. Equal start and end dates leave a single schedule date, which fails
  // for the coupon structures but is valid for a zero-coupon leg. The message text is compared
  // too: the builder writes NaN, whereas the coupon generator writes nan.
  const Row rows[] = {
      {"strike on fixed bullet", fixed_terms(PS::Bullet).with_floorlet_strike(0.0),
       "Caplet and floorlet strikes should not be set for fixed rate leg"},
      {"strike on fixed annuity", fixed_terms(PS::EqualPayments).with_caplet_strike(0.1),
       "Caplet and floorlet strikes should not be set for fixed rate leg"},
      // The leg-type check comes before the dates.
      {"floating annuity", MakeLeg<double>(AssetClass::InterestRate)
                               .with_payment_structure(PS::EqualPayments)
                               .with_payment_frequency(Frequency::Annual)
                               .with_side(Side::LongReceive)
                               .with_currency(Currency::EUR)
                               .with_rate_type(RateType::Floating),
       "Equal payments structure is not compatible with floating rate leg"},
      {"first coupon on start", fixed_terms(PS::Bullet).with_first_coupon_date(Date(2024, 1, 15)),
       "First coupon date must be after start date"},
      {"first coupon before start", fixed_terms(PS::EqualRedemptions).with_first_coupon_date(Date(2023, 12, 1)),
       "First coupon date must be after start date"},
      {"end before start", fixed_terms(PS::Bullet).with_end_date(Date(2023, 1, 15)),
       "End date 2023-01-15 is before start date 2024-01-15"},
      {"negative tenor", fixed_terms(PS::Zero).with_tenor(Period(-3, TimeUnit::Months)).with_end_date(Date(2023, 10, 15)),
       "End date 2023-10-15 is before start date 2024-01-15"},
      {"zero-length coupon leg", fixed_terms(PS::Bullet).with_end_date(Date(2024, 1, 15)),
       "Dates must have at least two elements"},
      {"zero-length amortising leg", floating_terms(PS::EqualRedemptions).with_end_date(Date(2024, 1, 15)),
       "Dates must have at least two elements"},
      {"zero-length annuity", fixed_terms(PS::EqualPayments).with_end_date(Date(2024, 1, 15)),
       "Dates must have at least two elements"},
      {"NaN notional", fixed_terms(PS::Bullet).with_notional(kNaN), "Notional must be finite, got NaN"},
      {"infinite notional", fixed_terms(PS::Zero).with_notional(-std::numeric_limits<double>::infinity()),
       "Notional must be finite, got -inf"},
      {"NaN spread", floating_terms().with_spread(kNaN), "Coupon rates and spreads must be finite"},
      {"floor above cap", floating_terms().with_floorlet_strike(0.05).with_caplet_strike(0.03),
       "Coupon floor cannot exceed cap"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The builders were filled in outside this call, so the setters must accept bad values without
    // throwing and leave the refusal to build.
    expect_cv_error([&] { (void)row.builder.build(); }, CvErrorKind::InvalidValue,
                    std::string("Invalid value error: ") + row.message);
  }
  // This error comes from the schedule step, so its kind and prefix differ from those in the table
  // and it is checked separately.
  expect_cv_error([] { (void)fixed_terms(PS::Bullet).with_payment_frequency(Frequency::OtherFrequency).build(); },
                  CvErrorKind::MakeSchedule, "MakeSchedule error: Invalid frequency");
}

TEST(MakeLeg, CheckLegTypeReadsTheRateTypeAndStrikes) {
  EXPECT_EQ(fixed_terms(PaymentStructure::Bullet).check_leg_type(), LegType::Fixed);
  EXPECT_EQ(floating_terms().check_leg_type(), LegType::Floating);
  // A strike of 0.0 still makes the leg option-embedded: what counts is whether a strike is set,
  // not its value.
  EXPECT_EQ(floating_terms().with_floorlet_strike(0.0).check_leg_type(), LegType::OptionEmbedded);
}

// The same terms over Dual give the same amounts; a fixed leg's coupons and its rate are
// one tape variable, and so are a floating leg's coupons and its spread.
TEST(MakeLeg, DualLegMatchesThePlainLegAndSharesItsVariables) {
  // Takes either builder type, so both legs get identical terms: quarterly payments over ten
  // years, 40 periods in all.
  const auto annuity = [](auto terms) {
    return terms.with_payment_structure(PaymentStructure::EqualPayments).with_end_date(Date(2034, 1, 15)).build();
  };
  // Recording and the mark come before the legs are built, so that the rate and spread created
  // with them lie in the part of the tape that the backward passes cover.
  Tape::start_recording();
  Tape::set_mark();
  const Leg<Dual> dual_fixed = annuity(fixed_terms<Dual>(PaymentStructure::Bullet, 0.045));
  const Leg<double> plain_fixed = annuity(fixed_terms<double>(PaymentStructure::Bullet, 0.045));
  const Leg<Dual> dual_floating = floating_terms<Dual>(PaymentStructure::EqualRedemptions).build();
  const Leg<double> plain_floating = floating_terms<double>(PaymentStructure::EqualRedemptions).build();

  const std::vector<double> dual_fixed_amounts = coupon_amounts(dual_fixed);
  // Exact equality, without a tolerance: the Dual leg has to carry out the same arithmetic in the
  // same order as the plain one.
  EXPECT_EQ(dual_fixed_amounts, coupon_amounts(plain_fixed));
  // Besides comparing amounts, this stores the fixing 0.031 in the Dual leg's coupons. The spread
  // derivative below depends on it, so this line must run first.
  EXPECT_EQ(coupon_amounts(dual_floating, 0.031), coupon_amounts(plain_floating, 0.031));
  std::vector<double> fixed_principal, dual_principal;
  for (const auto& c : plain_fixed.cashflows()) {
    if (const auto* r = c.get_if<Redemption>()) fixed_principal.push_back(r->amount());
  }
  for (const auto& c : dual_fixed.cashflows()) {
    if (const auto* r = c.get_if<Redemption>()) dual_principal.push_back(r->amount());
  }
  EXPECT_EQ(dual_principal, fixed_principal);

  // d(sum of coupons)/d(rate) is the sum of accrual times notional, seen through the leg's
  // own rate; likewise for the spread of the floating leg.
  Dual total_fixed = 0.0;
  double accrual_fixed = 0.0;
  for (const auto& c : dual_fixed.cashflows()) {
    if (const auto* f = c.get_if<FixedRateCoupon<Dual>>()) {
      total_fixed += f->amount();
      // A coupon is rate times accrual times notional, so dividing by the rate 0.045 leaves its
      // derivative. The annuity's notionals also depend on the rate, but no term for that is
      // expected: they must enter the coupons as plain numbers.
      accrual_fixed += value(f->amount()) / 0.045;
    }
  }
  total_fixed.backward_to_mark();
  // The adjoint is read from the leg's own rate. It would not collect the coupons' contributions
  // if each coupon held a separate variable.
  EXPECT_NEAR(v_part(dual_fixed.rate()->rate().adjoint()), accrual_fixed, 1e-9);

  Dual total_floating = 0.0;
  double accrual_floating = 0.0;
  for (const auto& c : dual_floating.cashflows()) {
    if (const auto* f = c.get_if<FloatingRateCoupon<Dual>>()) {
      total_floating += f->amount();
      // The coupon pays fixing plus spread, 0.031 + 0.01 = 0.041, so this division leaves accrual
      // times notional.
      accrual_floating += value(f->amount()) / (0.031 + 0.01);
    }
  }
  // The first backward pass does not disturb this result, because the fixed total does not depend
  // on the floating leg's spread.
  total_floating.backward_to_mark();
  EXPECT_NEAR(v_part(dual_floating.spread()->adjoint()), accrual_floating, 1e-9);
  // The tape is reached through static calls, so its state would outlast this test. The checks
  // above use EXPECT, which carries on after a failure; an ASSERT would return early and skip this
  // cleanup.
  Tape::stop_recording();
  Tape::rewind_to_init();
}

}  // namespace
}  // namespace corvane
