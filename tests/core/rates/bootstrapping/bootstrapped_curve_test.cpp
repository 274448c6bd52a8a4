#include "rates/bootstrapping/bootstrapped_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

const Date kReference(2025, 1, 15);

// Pillars one and two years out under Actual365 (2025 and 2026 have 365 days).
BootstrappedCurve two_pillar_curve(Interpolator interpolator) {
  const std::vector<double> times = {0.0, 1.0, 2.0};
  const std::vector<double> candidate = {0.99, 0.98};
  return make_trial_curve(times, candidate, MarketIndexKind::SOFR, kReference, interpolator, DayCounter::Actual365);
}

TEST(BootstrappedCurve, TrialCurveStartsAtOneAndCopiesTheTimes) {
  const BootstrappedCurve curve = two_pillar_curve(Interpolator::LogLinear);
  EXPECT_EQ(curve.discount_factors, (std::vector<double>{1.0, 0.99, 0.98}));
  EXPECT_EQ(curve.times, (std::vector<double>{0.0, 1.0, 2.0}));
  EXPECT_EQ(curve.market_index, MarketIndex(MarketIndexKind::SOFR));
  EXPECT_FALSE(curve.pillar_labels.has_value());
  EXPECT_FALSE(curve.ift_sensitivities.has_value());
  expect_cv_error([&] { (void)curve.get_pillar_values(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Pillar values not set");
  expect_cv_error([&] { (void)curve.get_output_discount_factors(); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Output discount factors not set");
}

TEST(BootstrappedCurve, DiscountFactorsHitThePillarsAndExtrapolateTheEndSegments) {
  const BootstrappedCurve curve = two_pillar_curve(Interpolator::LogLinear);
  EXPECT_DOUBLE_EQ(curve.discount_factor(kReference), 1.0);
  EXPECT_DOUBLE_EQ(curve.discount_factor(Date(2026, 1, 15)), 0.99);
  // A year past the last pillar the last segment's constant forward rate continues.
  EXPECT_NEAR(curve.discount_factor(Date(2028, 1, 15)), 0.98 * (0.98 / 0.99), 1e-15);
  // Before the reference date the first segment is continued backwards, not refused.
  EXPECT_NEAR(curve.discount_factor(Date(2024, 1, 16)), 1.0 / 0.99, 1e-15);

  const BootstrappedCurve linear = two_pillar_curve(Interpolator::Linear);
  EXPECT_NEAR(linear.discount_factor(Date(2028, 1, 15)), 0.97, 1e-15);
}

TEST(BootstrappedCurve, ForwardRateIsImpliedUnderTheRateDefinition) {
  const BootstrappedCurve curve = two_pillar_curve(Interpolator::LogLinear);
  const RateDefinition simple(DayCounter::Actual365, Compounding::Simple, Frequency::Annual);
  const RateDefinition continuous(DayCounter::Actual365, Compounding::Continuous, Frequency::Annual);
  const Date one_year(2026, 1, 15);
  const Date two_years(2027, 1, 15);
  EXPECT_NEAR(curve.forward_rate(one_year, two_years, simple), 0.99 / 0.98 - 1.0, 1e-14);
  EXPECT_NEAR(curve.forward_rate(kReference, two_years, continuous), std::log(1.0 / 0.98) / 2.0, 1e-14);
  // A compound factor of 1 over an empty span is a zero rate, not a division by zero.
  EXPECT_EQ(curve.forward_rate(one_year, one_year, simple), 0.0);
}

// Two instruments with one pillar date give two equal times; the zero-length segment must
// be an error, never a 0/0 discount factor handed to the solver.
TEST(BootstrappedCurve, EqualPillarTimesAreAnInterpolationError) {
  const std::vector<double> times = {0.0, 1.0, 1.0};
  const std::vector<double> candidate = {0.99, 0.98};
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::LogLinear, Interpolator::CubicSpline}) {
    SCOPED_TRACE(to_text(interpolator));
    const BootstrappedCurve curve =
        make_trial_curve(times, candidate, MarketIndexKind::SOFR, kReference, interpolator, DayCounter::Actual365);
    expect_cv_error([&] { (void)curve.discount_factor(Date(2025, 7, 15)); }, CvErrorKind::Interpolation,
                    "Interpolation error: Interpolation abscissae must be strictly increasing, got 1 after 1 at xs[2]");
  }
}

}  // namespace
}  // namespace corvane
