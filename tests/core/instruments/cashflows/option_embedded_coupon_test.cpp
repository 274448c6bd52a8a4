/*
 * Checks a floating coupon whose all-in rate, fixing plus spread, is held between a floor and a
 * cap. The helper collared builds the coupon through the general cashflow factory; a test then
 * sets a fixing and reads the amount, in that order, because an amount without a fixing is an
 * error. The typed tests run for each scalar in ScalarTypes, while the sensitivity test uses Dual
 * and compares its derivative with a finite difference on plain doubles.
 */
#include "instruments/cashflows/option_embedded_coupon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

#include "instruments/cashflows/cashflow_type.hpp"
#include "math/scalar_testing.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"

namespace corvane {
namespace {
namespace option_embedded_coupon_test {

const MarketIndex kEuribor6m(MarketIndexKind::EURIBOR6m);
const Date kEuriborStart(2025, 1, 15);
const Date kEuriborEnd(2025, 7, 15);  // 181 days, Actual360 for EURIBOR
// About 0.50278, so a rate of 0.025 on a notional of 1e6 pays about 12569.44.
constexpr double kYearFraction = 181.0 / 360.0;

template <class T>
class OptionEmbeddedCouponTest : public ::testing::Test {};
TYPED_TEST_SUITE(OptionEmbeddedCouponTest, ScalarTypes);

// Giving both a floor and a cap makes the factory return the OptionEmbeddedCoupon alternative,
// which is moved out of the local variant. The bounds stay plain doubles while the spread is a T,
// so it can carry a derivative.
template <Scalar T>
OptionEmbeddedCoupon<T> collared(double spread, double floor, double cap) {
  CashflowType<T> coupon =
      floating_cashflow<T>(kEuribor6m, floor, cap, kEuriborStart, kEuriborEnd, kEuriborEnd, 1e6, T(spread));
  return std::move(*coupon.template get_if<OptionEmbeddedCoupon<T>>());
}

TYPED_TEST(OptionEmbeddedCouponTest, PaysTheAllInRateBetweenFloorAndCap) {
  using T = TypeParam;
  const double spread = 0.005;
  const double floor = 0.01;
  const double cap = 0.03;
  // All-in rate max(min(L + s, cap), floor): the branch switches at L = cap - s and at
  // L = floor - s.
  const struct {
    std::string_view label;
    double fixing;
    double rate;
  } cases[] = {
      {"far below the floor", -0.02, floor},
      {"at the floor", floor - spread, floor},
      {"just above the floor", floor - spread + 1e-4, floor + 1e-4},
      {"between", 0.02, 0.025},
      {"just below the cap", cap - spread - 1e-4, cap - 1e-4},
      {"at the cap", cap - spread, cap},
      {"above the cap", 0.06, cap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    OptionEmbeddedCoupon<T> coupon = collared<T>(spread, floor, cap);
    coupon.set_fixing(T(c.fixing));
    EXPECT_NEAR(value(coupon.amount()), c.rate * kYearFraction * 1e6, 1e-8);
    // Accrual uses the bounded rate over the days elapsed: at 0.025, 90 days give 0.025 × 0.25 ×
    // 1e6 = 6250.
    EXPECT_NEAR(value(coupon.accrued_amount(kEuriborStart, kEuriborStart + 90)), c.rate * 90.0 / 360.0 * 1e6, 1e-8);
  }
}

TEST(OptionEmbeddedCoupon, SensitivityToTheFixingIsOneOnlyBetweenTheBounds) {
  // The fixings stay well clear of the kinks at 0.005 and 0.025, where the slope jumps and a
  // central difference would mix both branches.
  const struct {
    double fixing;
    double slope;  // of the amount per unit of fixing, over notional × year fraction
  } cases[] = {{-0.02, 0.0}, {0.02, 1.0}, {0.06, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixing);
    // Builds a fresh coupon per call, so bumped fixings cannot affect one another. It serves both
    // as the value reference and as the function to difference.
    const auto plain_amount = [](double fixing) {
      OptionEmbeddedCoupon<double> coupon = collared<double>(0.005, 0.01, 0.03);
      coupon.set_fixing(fixing);
      return coupon.amount();
    };
    // The tape has to be live before the fixing is created, otherwise the fixing has no node to
    // collect an adjoint.
    RecordingTape tape;
    OptionEmbeddedCoupon<Dual> coupon = collared<Dual>(0.005, 0.01, 0.03);
    const Dual fixing = c.fixing;
    coupon.set_fixing(fixing);
    const Dual amount = coupon.amount();
    EXPECT_DOUBLE_EQ(value(amount), plain_amount(c.fixing));
    amount.backward_to_mark();
    // Between the bounds the slope is 1e6 × 181 / 360, about 502777.78; on the floor or the cap
    // the fixing drops out and the adjoint is 0.
    EXPECT_NEAR(v_part(fixing.adjoint()), c.slope * kYearFraction * 1e6, 1e-6);
    EXPECT_NEAR(v_part(fixing.adjoint()), central_difference(plain_amount, c.fixing), 1e-3);
  }
}

TYPED_TEST(OptionEmbeddedCouponTest, AmountWithoutAFixingOrARateIndexFails) {
  using T = TypeParam;
  const OptionEmbeddedCoupon<T> unfixed = collared<T>(0.0, 0.0, 0.05);
  expect_cv_error([&] { (void)unfixed.amount(); }, CvErrorKind::NotFound, "Not found error: Fixing not set");
  OptionEmbeddedCoupon<T> other(PayoffOps::underlying(), MarketIndex::other("MY-RATE"), 1e6, T(0.0), kEuriborStart,
                                kEuriborEnd, kEuriborEnd);
  // The fixing is set first so that the missing-fixing error cannot hide the one about the index.
  other.set_fixing(T(0.02));
  expect_cv_error([&] { (void)other.amount(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Index is not rate index");
}

TYPED_TEST(OptionEmbeddedCouponTest, ANaNFixingNeverReachesTheBounds) {
  using T = TypeParam;
  OptionEmbeddedCoupon<T> coupon = collared<T>(0.0, 0.01, 0.05);
  // Through the collar's min/max a NaN would pay the floor as if it were a rate.
  expect_cv_error([&] { coupon.set_fixing(T(std::numeric_limits<double>::quiet_NaN())); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Fixing must be finite, got nan");
  // The refused value is not stored, so the coupon still counts as unfixed.
  EXPECT_FALSE(coupon.fixing().has_value());
}

}  // namespace option_embedded_coupon_test
}  // namespace
}  // namespace corvane
