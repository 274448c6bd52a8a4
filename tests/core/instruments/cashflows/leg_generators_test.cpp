/*
 * Checks the functions that append principal flows and coupons to a vector owned by the caller.
 * Dates are period boundaries, so a coupon leg with n dates takes n - 1 notionals. The three
 * coupon generators are fed the same faulty periods and must refuse them with the same message
 * before appending anything. Later tests read the appended coupons back by position to check their
 * periods, payment dates and amounts.
 */
#include "instruments/cashflows/leg_generators.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/sofr_indices.hpp"

namespace corvane {
namespace {

// Three boundaries make two periods, of 182 and 184 days, so the valid coupon calls below pass two
// notionals.
const std::vector<Date> kThreeDates = {Date(2024, 1, 15), Date(2024, 7, 15), Date(2025, 1, 15)};
const InterestRate<double> kRate(0.05, RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Annual));

TEST(LegGenerators, PrincipalFlowsPairDatesWithAmounts) {
  std::vector<CashflowType<double>> flows;
  // Three dates meet two amounts here: pairing stops at the shorter list, and the last date gets
  // no flow.
  add_cashflows_to_vec(flows, kThreeDates, {100.0, 50.0}, false);
  ASSERT_EQ(flows.size(), 2u);
  EXPECT_EQ(flows[1].kind(), CashflowKind::Redemption);
  EXPECT_EQ(flows[1].get_if<Redemption>()->amount(), 50.0);
  EXPECT_EQ(flows[1].payment_date(), kThreeDates[1]);
  add_cashflows_to_vec(flows, kThreeDates, {}, true);
  EXPECT_EQ(flows.size(), 2u);
  // Here the dates run out first, so 1.0 is dropped. Calls append to what is already there, which
  // puts the new flow at index 2.
  add_cashflows_to_vec(flows, {kThreeDates[0]}, {100.0, 1.0}, true);
  ASSERT_EQ(flows.size(), 3u);
  EXPECT_EQ(flows[2].kind(), CashflowKind::Disbursement);
  expect_cv_error([&] { add_cashflows_to_vec(flows, kThreeDates, {1.0, std::numeric_limits<double>::infinity()}, false); },
                  CvErrorKind::InvalidValue, "Invalid value error: Cash-flow amount must be finite, got inf");
}

TEST(LegGenerators, CouponGeneratorsCheckTheirPeriodsFirst) {
  struct Row {
    const char* name;
    std::vector<Date> dates;
    std::vector<double> notionals;
    std::string message;
  };
  // The length check comes before the count check. No dates and no notionals fail on length, while
  // one date with no notionals satisfies n - 1 = 0 and only then fails for having too few dates.
  const std::vector<Row> rows = {
      {"three notionals", kThreeDates, {1.0, 1.0, 1.0}, "Dates and notionals must have the same length"},
      {"one notional", kThreeDates, {1.0}, "Dates and notionals must have the same length"},
      {"nothing", {}, {}, "Dates and notionals must have the same length"},
      {"one date", {kThreeDates[0]}, {}, "Dates must have at least two elements"},
      {"zero-length period", {kThreeDates[0], kThreeDates[0]}, {1.0},
       "Coupon periods must have positive length, got 2024-01-15 to 2024-01-15"},
      {"negative period", {kThreeDates[0], kThreeDates[2], kThreeDates[1]}, {1.0, 1.0},
       "Coupon periods must have positive length, got 2025-01-15 to 2024-07-15"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<CashflowType<double>> flows;
    const std::string text = "Invalid value error: " + row.message;
    expect_cv_error([&] { build_fixed_rate_coupons_from_notionals(flows, row.dates, row.dates, row.notionals, kRate); },
                    CvErrorKind::InvalidValue, text);
    expect_cv_error(
        [&] { build_floating_rate_coupons_from_notionals(flows, row.dates, row.dates, row.notionals, 0.0, kSofr); },
        CvErrorKind::InvalidValue, text);
    expect_cv_error(
        [&] {
          // The floorlet strike of 0.0 counts as set, so the missing-strike error cannot hide the
          // period error expected here.
          build_embedded_option_coupons_from_notionals(flows, row.dates, row.dates, row.notionals, 0.0, 0.0,
                                                       std::nullopt, kSofr);
        },
        CvErrorKind::InvalidValue, text);
    // In the negative-period row the first period is valid, yet nothing may be appended: all
    // periods have to be checked before the first coupon is added.
    EXPECT_TRUE(flows.empty());
  }
  std::vector<CashflowType<double>> flows;
  expect_cv_error(
      [&] {
        build_embedded_option_coupons_from_notionals(flows, kThreeDates, kThreeDates, {1.0, 1.0}, 0.0, std::nullopt,
                                                     std::nullopt, kSofr);
      },
      CvErrorKind::InvalidValue,
      "Invalid value error: At least one of floorlet or caplet strike must be set for option-embedded coupons");
  expect_cv_error(
      [&] {
        build_fixed_rate_coupons_from_notionals(flows, kThreeDates, kThreeDates,
                                                {1.0, std::numeric_limits<double>::quiet_NaN()}, kRate);
      },
      CvErrorKind::InvalidValue, "Invalid value error: Coupon notional must be finite, got nan");
  // Payment dates run parallel to the boundaries, including an entry for the start. One payment
  // date per period, two here, is therefore refused.
  expect_cv_error(
      [&] {
        build_fixed_rate_coupons_from_notionals(flows, kThreeDates, {kThreeDates[1], kThreeDates[2]}, {1.0, 1.0},
                                                kRate);
      },
      CvErrorKind::InvalidValue, "Invalid value error: Dates and payment dates must have the same length");
}

TEST(LegGenerators, CouponsAccrueOverConsecutivePeriodsOnTheirNotionals) {
  std::vector<CashflowType<double>> flows;
  build_fixed_rate_coupons_from_notionals(flows, kThreeDates, kThreeDates, {100.0, 60.0}, kRate);
  build_floating_rate_coupons_from_notionals(flows, kThreeDates, kThreeDates, {100.0, 60.0}, 0.001, kSofr);
  ASSERT_EQ(flows.size(), 4u);
  const auto& second_fixed = *flows[1].get_if<FixedRateCoupon<double>>();
  EXPECT_EQ(second_fixed.accrual_start_date(), kThreeDates[1]);
  EXPECT_EQ(second_fixed.accrual_end_date(), kThreeDates[2]);
  // The second period has 184 days and the reduced notional of 60: 0.05 * 184 / 360 * 60 = 1.5333.
  EXPECT_NEAR(second_fixed.amount(), 0.05 * 184.0 / 360.0 * 60.0, 1e-12);
  const auto& first_floating = *flows[2].get_if<FloatingRateCoupon<double>>();
  EXPECT_EQ(first_floating.notional(), 100.0);
  EXPECT_EQ(first_floating.spread(), 0.001);
  EXPECT_EQ(first_floating.payment_date(), kThreeDates[1]);
}

// A period paid after it ends (2025-01-15 moved to a Friday 17th) accrues to its end all the
// same: the coupon's amount does not see the payment date.
TEST(LegGenerators, CouponsArePaidOnTheirPaymentDatesAndAccrueToTheirPeriodEnds) {
  const std::vector<Date> paid = {kThreeDates[0], kThreeDates[1], Date(2025, 1, 17)};
  std::vector<CashflowType<double>> flows;
  build_fixed_rate_coupons_from_notionals(flows, kThreeDates, paid, {100.0, 100.0}, kRate);
  build_floating_rate_coupons_from_notionals(flows, kThreeDates, paid, {100.0, 100.0}, 0.0, kSofr);
  build_embedded_option_coupons_from_notionals(flows, kThreeDates, paid, {100.0, 100.0}, 0.0, 0.0, std::nullopt, kSofr);
  ASSERT_EQ(flows.size(), 6u);
  for (std::size_t k = 0; k < flows.size(); ++k) {
    SCOPED_TRACE(k);
    // Each generator adds two coupons, so even positions are first periods and odd ones second
    // periods: k = 3 gives paid[2], 2025-01-17. Entry paid[0] belongs to the start and pays no
    // coupon.
    EXPECT_EQ(flows[k].payment_date(), paid[k % 2 + 1]);
  }
  const auto& last_fixed = *flows[1].get_if<FixedRateCoupon<double>>();
  EXPECT_EQ(last_fixed.accrual_end_date(), kThreeDates[2]);
  // Accruing to the payment date would count 186 days and give 2.5833 instead of 2.5556.
  EXPECT_NEAR(last_fixed.amount(), 0.05 * 184.0 / 360.0 * 100.0, 1e-12);
  EXPECT_EQ(flows[3].get_if<FloatingRateCoupon<double>>()->accrual_end_date(), kThreeDates[2]);
  EXPECT_EQ(flows[5].get_if<OptionEmbeddedCoupon<double>>()->accrual_end_date(), kThreeDates[2]);
}

// A floorlet at 0 with a spread of 0.002 floors the fixing, not the all-in rate.
TEST(LegGenerators, FloorletStrikeBoundsTheFixing) {
  std::vector<CashflowType<double>> flows;
  build_embedded_option_coupons_from_notionals(flows, kThreeDates, kThreeDates, {100.0, 100.0}, 0.002, 0.0,
                                               std::nullopt, kSofr);
  const double accrual = 182.0 / 360.0 * 100.0;
  // The fixing -0.001 tells the two readings apart: flooring the fixing pays 0 + 0.002, while
  // flooring the all-in rate would pay only 0.001.
  for (double fixing : {-0.01, -0.001, 0.0, 0.02}) {
    SCOPED_TRACE(fixing);
    OptionEmbeddedCoupon<double> coupon = *flows[0].get_if<OptionEmbeddedCoupon<double>>();
    coupon.set_fixing(fixing);
    EXPECT_NEAR(coupon.amount(), (std::max(fixing, 0.0) + 0.002) * accrual, 1e-12);
  }
}

}  // namespace
}  // namespace corvane
