/*
 * Checks a Gaussian smoothing of values on a periodic uniform grid, done by Fourier transform, and
 * a linear interpolation between uniformly spaced values. The smoothing is held against closed
 * forms: damped cosine modes, a widened bell curve, and unchanged values at zero variance. For
 * derivatives, one generic lambda per test runs in double for the finite differences and in Dual
 * for the sensitivities, so both sides evaluate the same expression. Input that cannot be
 * processed must raise an InvalidValue error.
 */
#include "pricers/fixedincome/callable/fourier_evolution.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "math/scalar_testing.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane::fourier_evolution_test {
namespace {

// Holds no state: it only carries the scalar type, so that the mode test is compiled and run for
// each type in ScalarTypes.
template <class T>
class GaussianFourierEvolutionTest : public ::testing::Test {};
TYPED_TEST_SUITE(GaussianFourierEvolutionTest, ScalarTypes);

// A Fourier mode of the periodic grid is an eigenfunction of the Gaussian convolution:
// cos(2 pi m x / L) comes back damped by exp(-v (2 pi m / L)^2 / 2), at every point.
TYPED_TEST(GaussianFourierEvolutionTest, DampsEachGridModeByTheGaussianCharacteristicFunction) {
  using T = TypeParam;
  const std::size_t n = 64;
  const double spacing = 0.05;
  const double length = spacing * static_cast<double>(n);
  const double variance = 0.01;
  // Mode 0 is a constant and must come back undamped. Mode 32 is n / 2, the fastest wave 64 points
  // can hold: it alternates between +1 and -1, and its damping is about exp(-19.7), or 3e-9.
  for (const int mode : {0, 1, 5, 32}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const double omega = 2.0 * std::numbers::pi * mode / length;
    std::vector<T> values;
    // The offset of 3 is itself mode 0, so each case also checks that the mean survives while the
    // wave on top of it shrinks.
    for (std::size_t i = 0; i < n; ++i) values.push_back(T(3.0 + std::cos(omega * spacing * static_cast<double>(i))));
    const std::vector<T> result = gaussian_fourier_evolution<T>(values, T(variance), T(spacing));
    ASSERT_EQ(result.size(), n);
    const double damping = std::exp(-0.5 * variance * omega * omega);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_NEAR(value(result[i]), 3.0 + damping * std::cos(omega * spacing * static_cast<double>(i)), 1e-13);
    }
  }
}

// A narrow Gaussian bump on a wide grid spreads into the Gaussian of the summed
// variance, with its mass kept.
TEST(GaussianFourierEvolution, WidensAGaussianByTheStepVariance) {
  // The grid spans 5.12, or 2.56 on either side of the centre at index 128. The final variance is
  // 0.1, so the edge lies about eight standard deviations out, where the density is near 1e-14.
  // What wraps round the periodic grid therefore stays below the 1e-12 tolerance; a narrower grid
  // or a larger step would break the comparison.
  const std::size_t n = 256;
  const double spacing = 0.02;
  const double start = 0.04;
  const double step = 0.06;
  std::vector<double> bump;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = (static_cast<double>(i) - 128.0) * spacing;
    bump.push_back(std::exp(-0.5 * x * x / start) / std::sqrt(2.0 * std::numbers::pi * start));
  }
  const std::vector<double> result = gaussian_fourier_evolution<double>(bump, step, spacing);
  for (std::size_t i = 0; i < n; i += 7) {
    const double x = (static_cast<double>(i) - 128.0) * spacing;
    const double expected = std::exp(-0.5 * x * x / (start + step)) / std::sqrt(2.0 * std::numbers::pi * (start + step));
    EXPECT_NEAR(result[i], expected, 1e-12);
  }
}

// With no damping the forward and inverse transforms must cancel, which they do only up to
// rounding, hence a tolerance instead of equality.
TEST(GaussianFourierEvolution, ZeroVarianceGivesBackTheValues) {
  const std::vector<double> values{1.0, -2.0, 3.5, 0.25, 8.0, -1.0, 0.0, 4.0};
  const std::vector<double> result = gaussian_fourier_evolution<double>(values, 0.0, 0.1);
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(result[i], values[i], 1e-14);
}

// Twelve is even but not a power of two, so a check for evenness alone would let it through.
TEST(GaussianFourierEvolution, RefusesALengthThatIsNotAPowerOfTwo) {
  const std::vector<double> values(12, 1.0);
  expect_cv_error([&] { (void)gaussian_fourier_evolution<double>(values, 0.01, 0.1); }, CvErrorKind::InvalidValue,
                  "Invalid value error: FFT length must be a power of two");
}

TEST(GaussianFourierEvolution, SensitivitiesMatchFiniteDifferences) {
  // Inputs: eight values, then the variance and the spacing.
  const std::vector<double> point{1.0, 1.5, 0.5, -0.25, 2.0, 1.25, 0.75, 0.0, 0.02, 0.1};
  const auto evolve = [](auto inputs) {
    using T = std::remove_cvref_t<decltype(inputs[0])>;
    const std::span<const T> values = inputs.first(8);
    const std::vector<T> w = gaussian_fourier_evolution<T>(values, inputs[8], inputs[9]);
    // A weighted sum reaches every output.
    T total{};
    // The weights run from 1.0 to 1.7 and must differ: the convolution keeps the plain sum, so
    // equal weights would give a zero derivative to the variance whatever the code did.
    for (std::size_t i = 0; i < w.size(); ++i) total = total + w[i] * (1.0 + 0.1 * static_cast<double>(i));
    return total;
  };
  expect_sensitivities_match_finite_differences([&](std::span<const double> x) { return evolve(x); },
                                                [&](std::span<const Dual> x) { return evolve(x); }, point, 1e-7);
}

TEST(InterpolateUniform, InterpolatesInsideAndHoldsTheEndValuesOutside) {
  const std::vector<double> values{1.0, 3.0, 2.0, 6.0};
  const struct {
    double x;
    double expected;
  } cases[] = {{-1.0, 1.0}, {-0.5, 1.0}, {-0.25, 2.0}, {0.0, 3.0}, {0.75, 4.0}, {1.0, 6.0}, {3.0, 6.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("x = " + std::to_string(c.x));
    // The values sit at -0.5, 0, 0.5 and 1. For x = 0.75 the position is (0.75 + 0.5) / 0.5 = 2.5,
    // halfway between 2 and 6, which gives 4.
    EXPECT_DOUBLE_EQ(interpolate_uniform<double>(values, -0.5, 0.5, c.x), c.expected);
  }
}

// The point 0.3 lies at position 1.6, well between two nodes. At a node the slope jumps, and a
// finite difference across it would match neither side.
TEST(InterpolateUniform, SensitivitiesMatchFiniteDifferences) {
  // The values, the origin, the spacing and the point.
  const std::vector<double> point{1.0, 3.0, 2.0, 6.0, -0.5, 0.5, 0.3};
  const auto interpolate = [](auto inputs) {
    using T = std::remove_cvref_t<decltype(inputs[0])>;
    return T(interpolate_uniform<T>(inputs.first(4), inputs[4], inputs[5], inputs[6]));
  };
  expect_sensitivities_match_finite_differences([&](std::span<const double> x) { return interpolate(x); },
                                                [&](std::span<const Dual> x) { return interpolate(x); }, point, 1e-7);
}

TEST(InterpolateUniform, RefusesNoValuesAndAPositionThatIsNotANumber) {
  const std::vector<double> none;
  expect_cv_error([&] { (void)interpolate_uniform<double>(none, 0.0, 1.0, 0.5); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Uniform interpolation needs at least one value");
  // NaN compares false with both ends of the range, so holding the end values would not catch it.
  const std::vector<double> values{1.0, 2.0};
  expect_cv_error([&] { (void)interpolate_uniform<double>(values, 0.0, 1.0, std::nan("")); },
                  CvErrorKind::InvalidValue, "Invalid value error: Uniform interpolation position is not a number");
}

}  // namespace
}  // namespace corvane::fourier_evolution_test
