/*
 * Checks fixed coupon amounts against hand-worked day counts, first as plain values for each type
 * in ScalarTypes and then through Dual, where a double version of the same coupon is the reference
 * for both the value and its slope in the rate.
 */
#include "instruments/cashflows/fixed_rate_coupon.hpp"

#include <gtest/gtest.h>

#include "math/scalar_testing.hpp"
#include "support/finite_difference.hpp"

namespace corvane {
namespace {

template <class T>
class FixedRateCouponTest : public ::testing::Test {};
TYPED_TEST_SUITE(FixedRateCouponTest, ScalarTypes);

TYPED_TEST(FixedRateCouponTest, AccruesSimplyOnItsDayCounter) {
  using T = TypeParam;
  // 182 days Actual360 at 5 % on 1,000,000, whatever the rate's compounding.
  const RateDefinition compounded(DayCounter::Actual360, Compounding::Continuous, Frequency::Annual);
  const Date start(2025, 1, 1);
  const FixedRateCoupon<T> coupon(InterestRate<T>(T(0.05), compounded), 1'000'000.0, start, start + 182, start + 184);
  EXPECT_NEAR(value(coupon.amount()), 25'277.78, 0.005);
  EXPECT_NEAR(value(coupon.accrued_amount(start, start + 91)), value(coupon.amount()) / 2.0, 1e-9);
}

TEST(FixedRateCoupon, DualAmountIsLinearInTheRate) {
  // Under 30/360 the 31 March start counts as the 30th, so the period is 180 days or 0.5 years,
  // and the slope in the rate is 0.5 × 5,000,000 = 2,500,000.
  const Date start(2025, 3, 31);
  const Date end(2025, 9, 30);
  const RateDefinition thirty360(DayCounter::Thirty360, Compounding::Simple, Frequency::Semiannual);
  const auto plain_amount = [&](double rate) {
    return FixedRateCoupon<double>(InterestRate<double>(rate, thirty360), 5e6, start, end, end).amount();
  };
  RecordingTape tape;
  const Dual rate = 0.0425;
  const Dual amount = FixedRateCoupon<Dual>(InterestRate<Dual>(rate, thirty360), 5e6, start, end, end).amount();
  EXPECT_EQ(value(amount), plain_amount(0.0425));
  amount.backward_to_mark();
  EXPECT_NEAR(v_part(rate.adjoint()), central_difference(plain_amount, 0.0425), 1e-4);
  EXPECT_DOUBLE_EQ(v_part(rate.adjoint()), 0.5 * 5e6);
}

}  // namespace
}  // namespace corvane
