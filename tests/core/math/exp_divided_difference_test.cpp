#include "math/exp_divided_difference.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "support/gauss_legendre.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

double dd(std::vector<double> points) { return exp_divided_difference(points); }

// The Hermite-Genocchi integral of exp over the simplex, for three or four points, by a
// product rule on the cube mapped onto the simplex (s1 = u, s2 = (1 - u) v, s3 = (1 - u)(1 - v) w).
double simplex_integral(const std::vector<double>& z) {
  const auto [nodes, weights] = testing::gauss_legendre(40);
  double total = 0.0;
  for (std::size_t a = 0; a < nodes.size(); ++a) {
    const double u = nodes[a];
    for (std::size_t b = 0; b < nodes.size(); ++b) {
      const double v = nodes[b];
      const double s1 = u;
      const double s2 = (1.0 - u) * v;
      if (z.size() == 3) {
        total += weights[a] * weights[b] * (1.0 - u) * std::exp(z[0] + s1 * (z[1] - z[0]) + s2 * (z[2] - z[0]));
        continue;
      }
      for (std::size_t c = 0; c < nodes.size(); ++c) {
        const double s3 = (1.0 - u) * (1.0 - v) * nodes[c];
        const double exponent = z[0] + s1 * (z[1] - z[0]) + s2 * (z[2] - z[0]) + s3 * (z[3] - z[0]);
        total += weights[a] * weights[b] * weights[c] * (1.0 - u) * (1.0 - u) * (1.0 - v) * std::exp(exponent);
      }
    }
  }
  return total;
}

TEST(ExpDividedDifference, MatchesTheQuotientsWhereTheyAreWellConditioned) {
  const struct {
    std::vector<double> points;
    double expected;
  } cases[] = {
      {{0.7}, std::exp(0.7)},
      {{0.0, -3.0}, -std::expm1(-3.0) / 3.0},
      {{0.5, 0.0}, std::expm1(0.5) / 0.5},
      {{0.0, 2.0}, std::expm1(2.0) / 2.0},
      {{0.0, 0.0, -4.0}, (std::exp(-4.0) - 1.0 + 4.0) / 16.0},
      {{3.0, 0.0, 0.0}, (std::exp(3.0) - 1.0 - 3.0) / 9.0},
      // exp[a, b, c] = ((e^c - e^b) / (c - b) - (e^b - e^a) / (b - a)) / (c - a).
      {{-6.0, -2.0, 1.5}, ((std::exp(1.5) - std::exp(-2.0)) / 3.5 - (std::exp(-2.0) - std::exp(-6.0)) / 4.0) / 7.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.points.size()) + " points from " + std::to_string(c.points[0]));
    EXPECT_NEAR(dd(c.points), c.expected, 4e-15 * std::fabs(c.expected));
  }
}

// Where the points meet, the quotients divide zero by zero; the limits are the derivatives
// over factorials, and points that nearly meet give them to the last digits.
TEST(ExpDividedDifference, MeetingPointsGiveTheDerivativesLimits) {
  EXPECT_DOUBLE_EQ(dd({0.0, 0.0}), 1.0);
  EXPECT_DOUBLE_EQ(dd({0.0, 0.0, 0.0}), 0.5);
  EXPECT_NEAR(dd({-1.2, -1.2, -1.2, -1.2}), std::exp(-1.2) / 6.0, 1e-16);
  EXPECT_NEAR(dd({0.0, 1e-9}), 1.0 + 0.5e-9, 1e-16);
  EXPECT_NEAR(dd({0.0, -1e-12, 1e-12}), 0.5, 1e-16);
  // (e^z - 1 - z) / z^2 at z = 1e-6 has lost every digit as a quotient; the series is 1/2 + z/6 + z^2/24.
  EXPECT_NEAR(dd({0.0, 0.0, 1e-6}), 0.5 + 1e-6 / 6.0 + 1e-12 / 24.0, 2e-16);
}

TEST(ExpDividedDifference, IsTheIntegralOverTheSimplex) {
  const std::vector<std::vector<double>> cases = {
      {0.0, -0.3, -0.6},     {0.0, 0.0, -0.02, -0.05}, {0.0, 0.0, -0.3, -25.0},
      {0.0, -2.5, -2.5001},  {1.0, -1.0, 0.2, 0.4},    {0.0, 0.0, -8.0, -8.0},
  };
  for (const auto& z : cases) {
    SCOPED_TRACE(std::to_string(z.size()) + " points, last " + std::to_string(z.back()));
    const double expected = simplex_integral(z);
    EXPECT_NEAR(dd(z), expected, 1e-13 * expected);
  }
}

TEST(ExpDividedDifference, TheOrderOfThePointsDoesNotMatter) {
  EXPECT_EQ(dd({0.0, -0.7, -3.1, 0.4}), dd({0.4, -3.1, 0.0, -0.7}));
  EXPECT_EQ(dd({0.0, 0.0, -0.01}), dd({-0.01, 0.0, 0.0}));
}

// The derivative in a point is the divided difference with that point repeated.
TEST(ExpDividedDifference, ForwardPartsAreTheDerivativesInThePoints) {
  const std::vector<double> z = {0.0, -0.4, -1.9};
  for (std::size_t i = 0; i < z.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<Fwd2> points;
    for (std::size_t k = 0; k < z.size(); ++k) points.push_back(make_fwd2(z[k], k == i ? 1.0 : 0.0));
    const Fwd2 result = exp_divided_difference(points);
    std::vector<double> repeated = z;
    repeated.push_back(z[i]);
    EXPECT_EQ(v_part(result), dd(z));
    EXPECT_NEAR(d1_part(result), dd(repeated), 1e-15);
  }
  // A point spread wide from the others takes the recursion; its derivative is as exact.
  const std::array<Fwd2, 3> wide = {make_fwd2(0.0), make_fwd2(-0.1), make_fwd2(-12.0, 1.0)};
  EXPECT_NEAR(d1_part(exp_divided_difference(wide)), dd({0.0, -0.1, -12.0, -12.0}), 1e-15);
}

TEST(ExpDividedDifference, TakesOneToSixPoints) {
  EXPECT_THROW((void)dd({}), InternalFault);
  EXPECT_THROW((void)dd(std::vector<double>(7, 0.0)), InternalFault);
  EXPECT_NEAR(dd(std::vector<double>(6, 0.0)), 1.0 / 120.0, 1e-18);
}

}  // namespace
}  // namespace corvane
