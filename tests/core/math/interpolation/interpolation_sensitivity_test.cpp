// Sensitivities of the one-dimensional schemes over Dual: every input (the point, the
// abscissae, the ordinates) against central finite differences of the plain scheme.
#include <gtest/gtest.h>

#include <vector>

#include "math/interpolation/interpolator.hpp"
#include "math/interpolation/linear.hpp"
#include "math/interpolation/log_linear.hpp"
#include "math/scalar_testing.hpp"

namespace corvane {
namespace {

// point = {x, xs..., ys...}
template <Scalar T>
T interpolate_packed(Interpolator interpolator, std::span<const T> point, bool extrapolate) {
  // The packed size is 2n + 1, so nine values give n = 4: the point at index 0, abscissae at 1 to
  // 4 and ordinates at 5 to 8.
  const std::size_t n = (point.size() - 1) / 2;
  return interpolate<T>(interpolator, point[0], point.subspan(1, n), point.subspan(1 + n, n), extrapolate);
}

TEST(InterpolationSensitivities, MatchFiniteDifferencesForEveryScheme) {
  const std::vector<double> xs{0.5, 1.0, 2.0, 5.0};
  const std::vector<double> ys{0.99, 0.97, 0.93, 0.82};
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::LogLinear, Interpolator::CubicSpline}) {
    // Two points lie inside the nodes and two beyond the ends, so extrapolation is differentiated
    // as well. None sits on a node, where the linear schemes have a kink and a central difference
    // would mix the slopes of both sides.
    for (const double x : {0.7, 3.1, 6.5, 0.2}) {
      SCOPED_TRACE(std::string(to_text(interpolator)) + " at " + std::to_string(x));
      std::vector<double> point{x};
      point.insert(point.end(), xs.begin(), xs.end());
      point.insert(point.end(), ys.begin(), ys.end());
      expect_sensitivities_match_finite_differences(
          [&](std::span<const double> p) { return interpolate_packed<double>(interpolator, p, true); },
          [&](std::span<const Dual> p) { return interpolate_packed<Dual>(interpolator, p, true); }, point, 1e-7);
    }
  }
}

TEST(InterpolationSensitivities, APointOnAnInteriorNodeDependsOnTheSegmentToItsLeft) {
  // Recording must start before the inputs are made, or they would have no nodes to hold adjoints.
  const RecordingTape tape;
  const auto xs = scalars<Dual>({1.0, 2.0, 4.0});
  const auto ys = scalars<Dual>({10.0, 20.0, 40.0});
  const Dual result = LinearInterpolator<Dual>::interpolate(Dual(2.0), xs, ys, false);
  // The adjoints are filled by this backward pass and can be read only after it. At x = 2 the
  // whole weight falls on the middle ordinate, giving 0, 1, 0.
  result.backward_to_mark();
  EXPECT_EQ(value(result), 20.0);
  EXPECT_EQ(v_part(ys[0].adjoint()), 0.0);
  EXPECT_EQ(v_part(ys[1].adjoint()), 1.0);
  EXPECT_EQ(v_part(ys[2].adjoint()), 0.0);
}

TEST(InterpolationSensitivities, LinearAndLogLinearRecordOneNodePerCall) {
  const auto xs = scalars<Dual>({1.0, 2.0, 4.0});
  const auto ys = scalars<Dual>({0.99, 0.98, 0.95});
  {
    const RecordingTape tape;
    const Dual x(3.0);
    // The size is taken after x is created, so the node of x itself is not counted.
    const std::size_t before = Tape::size();
    (void)LinearInterpolator<Dual>::interpolate(x, xs, ys, false);
    EXPECT_EQ(Tape::size(), before + 1);
    (void)LogLinearInterpolator<Dual>::interpolate(x, xs, ys, false);
    EXPECT_EQ(Tape::size(), before + 2);
  }
  // The tape guard has gone out of scope, so the same call still works but records nothing.
  const Dual off = LogLinearInterpolator<Dual>::interpolate(Dual(3.0), xs, ys, false);
  EXPECT_FALSE(off.has_node());
  EXPECT_EQ(Tape::size(), 0U);
}

}  // namespace
}  // namespace corvane
