#include "math/interpolation/cubic_spline_weights.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "math/interpolation/cubic_spline.hpp"

namespace corvane {
namespace {

const std::vector<double> kXs = {0.0, 0.25, 1.0, 2.0, 5.0, 10.0};
const std::vector<double> kYs = {1.0, 0.99, 0.97, 0.94, 0.85, 0.7};

// The spline is linear in its ordinates, so each weight is the spline through a unit
// vector, computed by the library's plain spline.
TEST(CubicSplineWeights, AreTheSplineThroughEachUnitOrdinate) {
  for (const double x : {-1.0, 0.0, 0.1, 1.0, 1.7, 4.99, 7.5, 10.0, 12.0}) {
    SCOPED_TRACE("x=" + std::to_string(x));
    const auto weights = cubic_spline_weights(x, kXs);
    ASSERT_EQ(weights.size(), kXs.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < kXs.size(); ++i) {
      std::vector<double> unit(kXs.size(), 0.0);
      unit[i] = 1.0;
      EXPECT_NEAR(weights[i], CubicSplineInterpolator<double>::interpolate(x, kXs, unit, true), 1e-14) << i;
      sum += weights[i] * kYs[i];
    }
    EXPECT_NEAR(sum, CubicSplineInterpolator<double>::interpolate(x, kXs, kYs, true), 1e-14);
  }
}

TEST(CubicSplineWeights, GiveTheValueAndItsDependenceInFewTapeNodes) {
  Tape::start_recording();
  std::vector<Dual> ys;
  for (const double y : kYs) ys.emplace_back(y);
  const std::size_t before = Tape::size();
  const Dual s = with_weights(0.9, cubic_spline_weights(3.0, kXs), ys);
  EXPECT_EQ(s.value(), 0.9);
  EXPECT_EQ(Tape::size(), before + 3);  // one node per four pillars, then one per leftover
  s.backward_to_mark();
  const auto weights = cubic_spline_weights(3.0, kXs);
  for (std::size_t i = 0; i < ys.size(); ++i) EXPECT_NEAR(v_part(ys[i].adjoint()), weights[i], 1e-15) << i;
  Tape::stop_recording();
}

}  // namespace
}  // namespace corvane
