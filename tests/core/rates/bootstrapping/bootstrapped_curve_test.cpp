#include "rates/bootstrapping/bootstrapped_curve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "rates/bootstrapping/bootstrap_testing.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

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

// A trial curve checks its nodes once when it is made; its queries must give bit for bit
// what the fully checked interpolation gives, inside the pillars and beyond both ends.
TEST(BootstrappedCurve, TrialCurveQueriesMatchTheCheckedInterpolation) {
  const std::vector<double> times = {0.0, 0.5, 1.0, 2.0, 5.0};
  const std::vector<double> candidate = {0.995, 0.985, 0.96, 0.9};
  const Date dates[] = {Date(2024, 11, 1), kReference, Date(2025, 3, 3), Date(2026, 1, 15), Date(2028, 6, 30),
                        Date(2035, 1, 15)};
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::LogLinear, Interpolator::CubicSpline}) {
    SCOPED_TRACE(to_text(interpolator));
    const BootstrappedCurve curve =
        make_trial_curve(times, candidate, MarketIndexKind::SOFR, kReference, interpolator, DayCounter::Actual365);
    EXPECT_TRUE(curve.nodes_checked);
    for (const Date date : dates) {
      SCOPED_TRACE(date.to_string());
      const double t = DayCounter(DayCounter::Actual365).year_fraction(kReference, date);
      EXPECT_EQ(curve.discount_factor(date),
                interpolate<double>(interpolator, t, curve.times, curve.discount_factors, true));
    }
  }
}

// A trial the solver tries may hold a factor no scheme takes: the curve is still made, and
// its first query raises the scheme's own error.
TEST(BootstrappedCurve, TrialCurveWithFaultyNodesFailsAtItsFirstQuery) {
  const std::vector<double> times = {0.0, 1.0, 2.0};
  const std::vector<double> candidate = {0.97, -0.5};
  const BootstrappedCurve curve = make_trial_curve(times, candidate, MarketIndexKind::SOFR, kReference,
                                                   Interpolator::LogLinear, DayCounter::Actual365);
  EXPECT_FALSE(curve.nodes_checked);
  expect_cv_error([&] { (void)curve.discount_factor(Date(2025, 7, 15)); }, CvErrorKind::Interpolation,
                  "Interpolation error: Log-linear interpolation requires positive ordinates, got -0.5 at ys[2]");
  // The same factors are fine for a linear scheme.
  EXPECT_TRUE(
      make_trial_curve(times, candidate, MarketIndexKind::SOFR, kReference, Interpolator::Linear, DayCounter::Actual365)
          .nodes_checked);
}

// Nodes 0, 1, 2 at 0, 1 and 2 years: a query marks the two nodes of its segment, the end
// segment beyond the last node, and every node on a spline.
TEST(BootstrappedCurve, QueryProbeMarksTheNodesEachFactorIsReadFrom) {
  const struct {
    Interpolator interpolator;
    Date date;
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {Interpolator::LogLinear, Date(2025, 7, 15), {1, 1, 0}},
      {Interpolator::LogLinear, Date(2026, 1, 15), {1, 1, 0}},
      {Interpolator::LogLinear, Date(2028, 1, 15), {0, 1, 1}},
      {Interpolator::Linear, Date(2024, 7, 15), {1, 1, 0}},
      {Interpolator::CubicSpline, Date(2025, 7, 15), {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_text(c.interpolator)) + " " + c.date.to_string());
    BootstrappedCurve curve = two_pillar_curve(c.interpolator);
    std::vector<std::uint8_t> read(3, 0);
    curve.nodes_read = &read;
    (void)curve.discount_factor(c.date);
    EXPECT_EQ(read, c.expected);
    // A memo's answer marks the same nodes.
    DiscountFactorMemo memo;
    curve.memo = &memo;
    (void)curve.discount_factor(c.date);
    std::fill(read.begin(), read.end(), std::uint8_t{0});
    (void)curve.discount_factor(c.date);
    EXPECT_EQ(read, c.expected);
  }
}

// Daily dates over three years overfill the memo, which must then stop recording and keep
// answering only what it holds; dates a year apart share hash neighbourhoods.
TEST(BootstrappedCurve, MemoAnswersEveryRepeatedQueryAsTheCurveDoes) {
  const BootstrappedCurve plain = two_pillar_curve(Interpolator::LogLinear);
  BootstrappedCurve memoised = two_pillar_curve(Interpolator::LogLinear);
  DiscountFactorMemo memo;
  memoised.memo = &memo;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::int64_t day = -30; day < 3 * 365; day += pass == 0 ? 1 : 7) {
      const Date date = kReference + day;
      ASSERT_EQ(memoised.discount_factor(date), plain.discount_factor(date)) << date.to_string();
    }
  }
}

// A memo filled on one curve and told which node then moved must answer the moved curve
// exactly as the moved curve answers, for every node moved, on both sides of it and past
// both ends.
TEST(BootstrappedCurve, MemoWithAMovedNodeAnswersTheMovedCurve) {
  const std::vector<double> times = {0.0, 0.5, 1.0, 2.0, 5.0};
  const std::vector<double> candidate = {0.995, 0.985, 0.96, 0.9};
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::LogLinear, Interpolator::CubicSpline}) {
    for (std::size_t moved = 1; moved < times.size(); ++moved) {
      SCOPED_TRACE(std::string(to_text(interpolator)) + ", node " + std::to_string(moved));
      DiscountFactorMemo memo;
      BootstrappedCurve base =
          make_trial_curve(times, candidate, MarketIndexKind::SOFR, kReference, interpolator, DayCounter::Actual365);
      base.memo = &memo;
      for (std::int64_t day = -40; day < 7 * 365; day += 13) (void)base.discount_factor(kReference + day);

      // Up then down, as a Jacobian column moves it, each date asked twice.
      for (const double bump : {1.001, 0.999}) {
        std::vector<double> bumped = candidate;
        bumped[moved - 1] *= bump;
        const BootstrappedCurve plain =
            make_trial_curve(times, bumped, MarketIndexKind::SOFR, kReference, interpolator, DayCounter::Actual365);
        BootstrappedCurve memoised = plain;
        memo.set_moved_node(moved);
        memoised.memo = &memo;
        for (int pass = 0; pass < 2; ++pass) {
          for (std::int64_t day = -40; day < 7 * 365; day += 13) {
            const Date date = kReference + day;
            ASSERT_EQ(memoised.discount_factor(date), plain.discount_factor(date)) << date.to_string();
          }
        }
      }
    }
  }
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
