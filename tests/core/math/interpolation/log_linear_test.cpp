/*
 * Checks interpolation that is linear in the logarithm of the ordinates, for each scalar type in
 * the shared list. The value test uses points of the exponential function, whose logarithm is the
 * straight line y = x, so the expected results are known in closed form. A second test reads the
 * same property as discount factors with constant forward rates between nodes, and the last covers
 * the refused inputs, including ordinates that have no logarithm.
 */
#include "math/interpolation/log_linear.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "math/interpolation/interpolation_error_table.hpp"
#include "math/scalar_testing.hpp"

namespace corvane {
namespace {

template <class T>
class LogLinearInterpolationTest : public ::testing::Test {};
TYPED_TEST_SUITE(LogLinearInterpolationTest, ScalarTypes);

TYPED_TEST(LogLinearInterpolationTest, InterpolatesTheLogarithmAtBetweenAndBeyondNodes) {
  using T = TypeParam;
  const double e = std::exp(1.0);
  const auto xs = scalars<T>({0.0, 1.0, 3.0});
  // These are exp(0), exp(1) and exp(3). At x = 2 the logarithm is halfway between 1 and 3, so the
  // result is e * e, where a straight line through the ordinates would give more.
  const auto ys = scalars<T>({1.0, e, e * e * e});
  const struct {
    double x;
    bool extrapolate;
    double expected;
  } cases[] = {
      {0.0, false, 1.0},        {0.5, false, std::sqrt(e)}, {1.0, false, e},          {2.0, false, e * e},
      {3.0, false, e * e * e},  {4.0, true, std::exp(4.0)}, {-1.0, true, 1.0 / e},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    // The bound is multiplied by the expected value, which makes it relative: results run from 1/e
    // to exp(4), and one absolute bound would not suit both ends.
    EXPECT_NEAR(value(LogLinearInterpolator<T>::interpolate(T(c.x), xs, ys, c.extrapolate)), c.expected,
                4e-15 * c.expected);
  }
  EXPECT_EQ(value(LogLinearInterpolator<T>::interpolate(T(0.0), xs, ys, false)), 1.0);
}

TYPED_TEST(LogLinearInterpolationTest, DiscountFactorsGivePiecewiseFlatForwards) {
  using T = TypeParam;
  const auto times = scalars<T>({0.0, 1.0, 2.0, 5.0});
  // The negative logarithms are 0, 0.01, 0.03 and 0.15 at times 0, 1, 2 and 5, so the slopes are
  // 0.01, 0.02 and 0.12 / 3 = 0.04.
  const auto dfs = scalars<T>({1.0, std::exp(-0.01), std::exp(-0.01 - 0.02), std::exp(-0.03 - 3 * 0.04)});
  const auto df = [&](double t) { return value(LogLinearInterpolator<T>::interpolate(T(t), times, dfs, true)); };
  const double h = 1e-4;
  // The times sit well inside their segments, so t - h and t + h never straddle a node, where the
  // slope jumps. Time 7 lies past the last node and must keep the last segment's 0.04.
  for (const auto& [t, forward] : std::vector<std::pair<double, double>>{{0.5, 0.01}, {1.5, 0.02}, {3.0, 0.04}, {7.0, 0.04}}) {
    SCOPED_TRACE(t);
    // A central difference of -log(df) gives the forward rate. Since the logarithm is linear here,
    // the step adds no truncation error and the bound has only rounding to absorb.
    EXPECT_NEAR(std::log(df(t - h) / df(t + h)) / (2 * h), forward, 1e-10);
  }
}

TYPED_TEST(LogLinearInterpolationTest, RejectsBadDataWithAClearError) {
  using T = TypeParam;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Extrapolation is on in the rows about bad nodes, so the range rule cannot be what refuses
  // them. It is off in the last row, where 1.5 lies beyond the node at 1 and the range rule is the
  // one tested.
  const InterpolationErrorCase cases[] = {
      {"no nodes", {}, {}, 1.0, true, "Interpolation error: Interpolation data must contain at least one x value."},
      {"one node", {1.0}, {0.9}, 1.0, true,
       "Interpolation error: Log-linear interpolation requires at least 2 data points."},
      {"fewer ordinates", {1.0, 2.0}, {1.0}, 1.5, true, "Interpolation error: x and y arrays must have the same length."},
      {"negative ordinate", {0.0, 1.0}, {1.0, -1.0}, 0.5, true,
       "Interpolation error: Log-linear interpolation requires positive ordinates, got -1 at ys[1]"},
      {"zero ordinate", {0.0, 1.0}, {0.0, 1.0}, 0.5, true,
       "Interpolation error: Log-linear interpolation requires positive ordinates, got 0 at ys[0]"},
      {"duplicate", {1.0, 1.0}, {1.0, 1.0}, 1.0, true,
       "Interpolation error: Interpolation abscissae must be strictly increasing, got 1 after 1 at xs[1]"},
      {"NaN point", {0.0, 1.0}, {1.0, 0.9}, nan, false, "Interpolation error: Interpolation point must be finite, got nan"},
      {"beyond the nodes", {0.0, 1.0}, {1.0, 0.9}, 1.5, false,
       "Interpolation error: Extrapolation is not enabled, and the provided value is outside the range."},
  };
  expect_interpolation_errors<LogLinearInterpolator<T>, T>(cases);
}

}  // namespace
}  // namespace corvane
