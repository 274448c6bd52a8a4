/*
 * Checks the cubic spline with zero second derivatives at its ends, once for each type in
 * ScalarTypes. The tests go from the straight-line case through a spline solved by hand to
 * convergence on a sine, and end with the inputs it must refuse. Inputs are lifted to the scalar
 * type and results brought back with value, so the same expected doubles serve all types.
 */
#include "math/interpolation/cubic_spline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "math/interpolation/interpolation_error_table.hpp"
#include "math/scalar_testing.hpp"

namespace corvane {
namespace {

template <class T>
class CubicSplineTest : public ::testing::Test {};
TYPED_TEST_SUITE(CubicSplineTest, ScalarTypes);

// With two nodes both second derivatives are end values and therefore zero, which leaves the line
// of slope (6 - 2) / (3 - 1) = 2 through the origin. The points 0 and 5 lie outside the nodes and
// need extrapolation enabled.
TYPED_TEST(CubicSplineTest, TwoNodesGiveTheStraightLineEverywhere) {
  using T = TypeParam;
  const auto xs = scalars<T>({1.0, 3.0});
  const auto ys = scalars<T>({2.0, 6.0});
  for (const double x : {1.0, 2.0, 3.0, 0.0, 5.0}) {
    SCOPED_TRACE(x);
    EXPECT_DOUBLE_EQ(value(CubicSplineInterpolator<T>::interpolate(T(x), xs, ys, true)), 2.0 * x);
  }
}

TYPED_TEST(CubicSplineTest, MatchesAHandSolvedSplineInsideAndBeyondTheNodes) {
  // Nodes (0, 0), (1, 1), (2, 0): the interior moment solves 4 M1 = 6 (-1 - 1), M1 = -3.
  // On [0, 1]: x + (x^3 - x) M1 / 6; on [1, 2] with A = 2 - x, B = x - 1:
  // A + (A^3 - A) M1 / 6, continued beyond 2 as the same cubic.
  using T = TypeParam;
  const auto xs = scalars<T>({0.0, 1.0, 2.0});
  const auto ys = scalars<T>({0.0, 1.0, 0.0});
  const struct {
    double x;
    double expected;
  } cases[] = {{0.0, 0.0}, {0.5, 0.6875}, {1.0, 1.0}, {1.5, 0.6875}, {2.0, 0.0}, {3.5, -0.5625}, {-0.5, -0.6875}};
  // At 3.5, A = -1.5 and the value is -1.5 + (-3.375 + 1.5)(-3) / 6 = -0.5625.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(value(CubicSplineInterpolator<T>::interpolate(T(c.x), xs, ys, true)), c.expected, 1e-15);
  }
}

TYPED_TEST(CubicSplineTest, ConvergesToASmoothFunctionWithNaturalEnds) {
  // sin has zero second derivative at 0 and pi, so the natural spline through it is
  // fourth-order accurate and bends like sin'' = -sin everywhere.
  using T = TypeParam;
  const int intervals = 20;
  std::vector<double> x_values, y_values;
  for (int i = 0; i <= intervals; ++i) {
    x_values.push_back(std::numbers::pi * i / intervals);
    y_values.push_back(std::sin(x_values.back()));
  }
  const auto xs = scalars<T>(x_values);
  const auto ys = scalars<T>(y_values);
  const auto spline = [&](double x) { return value(CubicSplineInterpolator<T>::interpolate(T(x), xs, ys, false)); };
  for (int i = 0; i <= intervals; ++i) EXPECT_NEAR(spline(x_values[i]), y_values[i], 1e-15);
  for (int i = 0; i < intervals; ++i) {
    const double mid = 0.5 * (x_values[i] + x_values[i + 1]);
    // The spacing h is pi / 20, about 0.157, and the midpoint error is close to h^4 / 384, about
    // 1.6e-6. Fewer intervals would break this bound.
    EXPECT_NEAR(spline(mid), std::sin(mid), 2e-6);
    const double h = 1e-3;
    // The three points stay inside one interval, where the second difference of a cubic is its
    // second derivative up to rounding. It is off by about h^2 / 24 of the node spacing, near
    // 1e-3.
    EXPECT_NEAR((spline(mid - h) - 2 * spline(mid) + spline(mid + h)) / (h * h), -std::sin(mid), 2e-3);
  }
  const double h = 1e-3;
  EXPECT_NEAR((spline(0.0) - 2 * spline(h) + spline(2 * h)) / (h * h), 0.0, 2e-3);
}

TYPED_TEST(CubicSplineTest, RejectsBadDataWithAClearError) {
  using T = TypeParam;
  // The first case breaks two rules at once and so fixes their order: the node count is checked
  // before the lengths are compared. Only the last case turns extrapolation off.
  const InterpolationErrorCase cases[] = {
      {"one node without ordinates", {1.0}, {}, 1.0, true, "Interpolation error: Cubic spline requires at least 2 data points."},
      {"three abscissae, two ordinates", {1.0, 2.0, 3.0}, {1.0, 2.0}, 1.5, true,
       "Interpolation error: x and y arrays must have the same length."},
      {"unsorted", {1.0, 3.0, 2.0}, {1.0, 2.0, 3.0}, 1.5, true,
       "Interpolation error: Interpolation abscissae must be strictly increasing, got 2 after 3 at xs[2]"},
      {"beyond the nodes", {1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}, 3.5, false,
       "Interpolation error: Extrapolation is not enabled, and the provided value is outside the range."},
  };
  expect_interpolation_errors<CubicSplineInterpolator<T>, T>(cases);
}

}  // namespace
}  // namespace corvane
