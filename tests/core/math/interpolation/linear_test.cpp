/*
 * Checks straight-line interpolation through one static call, once for each scalar type in the
 * shared list. Each test keeps its inputs as plain doubles, lifts them to the scalar type under
 * test and takes the result back through value(), so one table of expected numbers serves all the
 * types. One test covers the values and the other the refusals, whose message text is compared as
 * well.
 */
#include "math/interpolation/linear.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "math/interpolation/interpolation_error_table.hpp"
#include "math/scalar_testing.hpp"

namespace corvane {
namespace {

template <class T>
class LinearInterpolationTest : public ::testing::Test {};
TYPED_TEST_SUITE(LinearInterpolationTest, ScalarTypes);

TYPED_TEST(LinearInterpolationTest, InterpolatesAtBetweenAndBeyondNodes) {
  using T = TypeParam;
  const auto xs = scalars<T>({1.0, 2.0, 4.0});
  // The nodes all lie on y = 10x, so the end segments carried outwards stay on that line: x = 5
  // gives 40 + 10 = 50 and x = 0.5 gives 10 - 5 = 5.
  const auto ys = scalars<T>({10.0, 20.0, 40.0});
  const struct {
    double x;
    bool extrapolate;
    double expected;
  } cases[] = {
      {1.0, false, 10.0}, {1.5, false, 15.0}, {2.0, false, 20.0}, {3.0, false, 30.0},
      {4.0, false, 40.0}, {5.0, true, 50.0},  {0.5, true, 5.0},   {4.0, true, 40.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_DOUBLE_EQ(value(LinearInterpolator<T>::interpolate(T(c.x), xs, ys, c.extrapolate)), c.expected);
  }
  // The loop allows a few units in the last place; a query on a node must return the ordinate
  // exactly.
  EXPECT_EQ(value(LinearInterpolator<T>::interpolate(T(1.0), xs, ys, false)), 10.0);
}

TYPED_TEST(LinearInterpolationTest, RejectsBadDataWithAClearError) {
  using T = TypeParam;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each row spoils one thing, so its message can come from one check. The index in the text names
  // the later node of a bad pair: 1, 3, 2 fails at xs[2], where 2 follows 3.
  const InterpolationErrorCase cases[] = {
      {"no nodes", {}, {}, 1.0, false, "Interpolation error: Interpolation data must contain at least one x value."},
      {"one node", {1.0}, {10.0}, 1.0, false, "Interpolation error: Linear interpolation requires at least 2 data points."},
      {"fewer ordinates", {1.0, 2.0, 3.0}, {1.0, 2.0}, 1.5, false, "Interpolation error: x and y arrays must have the same length."},
      {"unsorted", {1.0, 3.0, 2.0}, {1.0, 2.0, 3.0}, 1.5, false,
       "Interpolation error: Interpolation abscissae must be strictly increasing, got 2 after 3 at xs[2]"},
      {"duplicate", {1.0, 2.0, 2.0}, {1.0, 2.0, 3.0}, 1.5, false,
       "Interpolation error: Interpolation abscissae must be strictly increasing, got 2 after 2 at xs[2]"},
      {"NaN abscissa", {1.0, nan}, {1.0, 2.0}, 1.5, false, "Interpolation error: Interpolation nodes must be finite, got nan at xs[1]"},
      {"infinite ordinate", {1.0, 2.0}, {1.0, inf}, 1.5, false,
       "Interpolation error: Interpolation nodes must be finite, got inf at ys[1]"},
      {"NaN point", {1.0, 2.0}, {1.0, 2.0}, nan, false, "Interpolation error: Interpolation point must be finite, got nan"},
      {"below the nodes", {1.0, 2.0}, {1.0, 2.0}, 0.5, false,
       "Interpolation error: Extrapolation is not enabled, and the provided value is outside the range."},
      {"above the nodes", {1.0, 2.0}, {1.0, 2.0}, 2.5, false,
       "Interpolation error: Extrapolation is not enabled, and the provided value is outside the range."},
  };
  expect_interpolation_errors<LinearInterpolator<T>, T>(cases);
}

}  // namespace
}  // namespace corvane
