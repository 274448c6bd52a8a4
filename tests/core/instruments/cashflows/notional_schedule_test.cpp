/*
 * Checks how a notional runs down over coupon periods. notionals_vector works from a period count
 * and a payment structure alone; level payments also need dates and a rate, so
 * calculate_equal_payment_redemptions handles them and outstanding_notionals turns its redemptions
 * into balances. The annuity tests chain those two calls, then rebuild each payment as redemption
 * plus interest on the balance, which must come out the same in each period. Refusals are matched
 * by error kind and message text, so rewording a message means changing these tests too.
 */
#include "instruments/cashflows/notional_schedule.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

// On 30/360 the span from one 15 January to the next is exactly one year, leap year or not, so the
// expected figures can be worked out by hand.
const RateDefinition kAnnualSimple30360(DayCounter::Thirty360, Compounding::Simple, Frequency::Annual);

// Returns periods + 1 dates, because n periods need n + 1 boundaries: annual_dates(2) is 15
// January of 2024, 2025 and 2026.
std::vector<Date> annual_dates(int periods) {
  std::vector<Date> dates;
  for (int k = 0; k <= periods; ++k) dates.push_back(Date(2024 + k, 1, 15));
  return dates;
}

TEST(NotionalSchedule, NotionalsFollowThePaymentStructure) {
  struct Row {
    std::size_t count;
    PaymentStructure structure;
    double notional;
    std::vector<double> expected;
  };
  // Each expected entry is the balance during a period, before that period's repayment: 100 over 4
  // equal redemptions gives 100, 75, 50, 25 and no closing 0. Zero yields a single entry whatever
  // the count, even for a count of 0. EqualPayments yields an empty vector, since a level-payment
  // balance also depends on dates and a rate.
  const Row rows[] = {
      {3, PaymentStructure::Bullet, 100.0, {100.0, 100.0, 100.0}},
      {0, PaymentStructure::Bullet, 100.0, {}},
      {4, PaymentStructure::EqualRedemptions, 100.0, {100.0, 75.0, 50.0, 25.0}},
      {3, PaymentStructure::EqualRedemptions, 0.0, {0.0, 0.0, 0.0}},
      {0, PaymentStructure::EqualRedemptions, 100.0, {}},
      {0, PaymentStructure::Zero, 100.0, {100.0}},
      {7, PaymentStructure::Zero, 100.0, {100.0}},
      {5, PaymentStructure::EqualPayments, 100.0, {}},
      {5, PaymentStructure::Other, 100.0, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(name(row.structure)) + " count " + std::to_string(row.count));
    EXPECT_EQ(notionals_vector(row.count, row.structure, row.notional), row.expected);
  }
}

TEST(NotionalSchedule, RefusesNonFiniteNotionalsAndHugeCounts) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    expect_cv_error([&] { (void)notionals_vector(2, PaymentStructure::Bullet, bad); }, CvErrorKind::InvalidValue,
                    std::string("Invalid value error: Notional must be finite, got ") + (std::isnan(bad) ? "NaN" : "inf"));
  }
  // 2^33 periods is 8589934592, the figure in the message. A count narrowed to 32 bits would wrap
  // to 0 and slip under the limit.
  expect_cv_error([] { (void)notionals_vector(std::size_t{1} << 33, PaymentStructure::Bullet, 1.0); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: Notional schedule of 8589934592 periods exceeds the limit of 1000000");
}

// 10 % simple over two periods of exactly one year: the second payment is discounted over
// both years, A = 1/1.1 + 1/1.21, so P = 57.6190476..., and the redemptions repay 100.
TEST(NotionalSchedule, AnnuityRedemptionsRepayTheNotionalWithLevelPayments) {
  const InterestRate<double> rate(0.10, kAnnualSimple30360);
  const std::vector<double> redemptions = calculate_equal_payment_redemptions(100.0, annual_dates(2), rate);
  ASSERT_EQ(redemptions.size(), 2u);
  EXPECT_NEAR(redemptions[0], 47.61904761904762, 1e-12);
  EXPECT_NEAR(redemptions[1], 52.38095238095238, 1e-12);
  const std::vector<double> outstanding = outstanding_notionals(100.0, redemptions);
  // One entry more than the redemptions: the opening 100, the balance after the first repayment,
  // and the final balance, which must be back at 0.
  ASSERT_EQ(outstanding.size(), 3u);
  EXPECT_NEAR(outstanding[1], 52.38095238095238, 1e-12);
  EXPECT_NEAR(outstanding[2], 0.0, 1e-12);
  // Period 0 pays 47.619 + 100 × 0.10 = 57.619; period 1 pays 52.381 + 52.381 × 0.10 = 57.619.
  for (std::size_t k = 0; k < 2; ++k) EXPECT_NEAR(redemptions[k] + outstanding[k] * 0.10, 57.61904761904762, 1e-12);
}

TEST(NotionalSchedule, AnnuityPaymentsAreLevelUnderEveryCompounding) {
  // The periods are uneven on purpose: 182, 184, 90, 365 and 365 days. With equal periods, a
  // calculation that ignored each period's own length could still pass.
  const std::vector<Date> dates = {Date(2024, 1, 15), Date(2024, 7, 15), Date(2025, 1, 15), Date(2025, 4, 15),
                                   Date(2026, 4, 15), Date(2027, 4, 15)};
  for (Compounding compounding : kAllCompoundings) {
    SCOPED_TRACE(std::string(name(compounding)));
    const RateDefinition definition(DayCounter::Actual365, compounding, Frequency::Semiannual);
    const InterestRate<double> rate(0.07, definition);
    const std::vector<double> redemptions = calculate_equal_payment_redemptions(1'000'000.0, dates, rate);
    ASSERT_EQ(redemptions.size(), dates.size() - 1);
    EXPECT_NEAR(std::accumulate(redemptions.begin(), redemptions.end(), 0.0), 1'000'000.0, 1e-6);
    const std::vector<double> outstanding = outstanding_notionals(1'000'000.0, redemptions);
    double first_payment = 0.0;
    for (std::size_t k = 0; k < redemptions.size(); ++k) {
      // The year fraction uses the same day counter as the rate definition above; with another one
      // the rebuilt interest would not match and the payments would not look level.
      const double t = DayCounter(DayCounter::Actual365).year_fraction(dates[k], dates[k + 1]);
      const double interest = outstanding[k] * (rate.compound_factor(t) - 1.0);
      if (k == 0) first_payment = redemptions[k] + interest;
      // The tolerance scales with the notional: 1e-10 of 1,000,000 allows a difference of 0.0001
      // per payment.
      EXPECT_NEAR(redemptions[k] + interest, first_payment, 1e-10 * 1'000'000.0) << "period " << k;
    }
  }
}

TEST(NotionalSchedule, AnnuityEdgeCases) {
  const InterestRate<double> rate(0.10, kAnnualSimple30360);
  // No dates, or a single date, form no period, so there is nothing to redeem and the result is
  // empty instead of an error.
  EXPECT_TRUE(calculate_equal_payment_redemptions(100.0, {}, rate).empty());
  EXPECT_TRUE(calculate_equal_payment_redemptions(100.0, {Date(2024, 1, 15)}, rate).empty());
  // The opening balance is present even without redemptions, so the result is never empty here.
  EXPECT_EQ(outstanding_notionals(100.0, {}), std::vector<double>{100.0});
  EXPECT_EQ(calculate_equal_payment_redemptions(100.0, annual_dates(1), rate), std::vector<double>{100.0});
  // A zero rate repays in equal parts.
  const std::vector<double> flat =
      calculate_equal_payment_redemptions(90.0, annual_dates(3), InterestRate<double>(0.0, kAnnualSimple30360));
  // With no interest the level payment consists of redemption alone, hence 90 / 3 = 30 per period.
  ASSERT_EQ(flat.size(), 3u);
  for (double r : flat) EXPECT_NEAR(r, 30.0, 1e-12);
  // The Dual rate gives the same plain redemptions.
  EXPECT_EQ(calculate_equal_payment_redemptions(100.0, annual_dates(4), InterestRate<Dual>(Dual(0.1), kAnnualSimple30360)),
            calculate_equal_payment_redemptions(100.0, annual_dates(4), rate));
}

// A period of zero length is refused just like a reversed one, and the message names both of its
// dates.
TEST(NotionalSchedule, AnnuityRefusesBadPeriodsAndDegenerateRates) {
  const InterestRate<double> rate(0.10, kAnnualSimple30360);
  expect_cv_error(
      [&] { (void)calculate_equal_payment_redemptions(100.0, {Date(2024, 1, 15), Date(2024, 1, 15)}, rate); },
      CvErrorKind::InvalidValue, "Invalid value error: Coupon periods must have positive length, got 2024-01-15 to 2024-01-15");
  expect_cv_error(
      [&] { (void)calculate_equal_payment_redemptions(100.0, {Date(2025, 1, 15), Date(2024, 1, 15)}, rate); },
      CvErrorKind::InvalidValue, "Invalid value error: Coupon periods must have positive length, got 2025-01-15 to 2024-01-15");
  // Simple interest at -100 % over one year gives a compound factor of 1 - 1 = 0. Dividing by it
  // makes the annuity factor infinite, which must be refused before it turns the redemptions into
  // meaningless numbers.
  expect_cv_error(
      [&] {
        (void)calculate_equal_payment_redemptions(100.0, annual_dates(2), InterestRate<double>(-1.0, kAnnualSimple30360));
      },
      CvErrorKind::InvalidValue, "Invalid value error: Annuity factor must be positive and finite, got inf");
  expect_cv_error([&] { (void)calculate_equal_payment_redemptions(std::numeric_limits<double>::quiet_NaN(), annual_dates(2), rate); },
                  CvErrorKind::InvalidValue, "Invalid value error: Notional must be finite, got NaN");
}

}  // namespace
}  // namespace corvane
