/*
 * Checks the standard normal distribution function for plain doubles and for duals. Accuracy is
 * measured against two long-double references, one built on the complementary error function and
 * one on a power series. The dual tests then compare the first and second derivatives with the
 * density and its slope, by forward seeding and by a backward sweep over the tape, and make sure
 * the derivative vanishes far out in the tails.
 */
#include "math/probability/norm_cdf.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

#include "math/scalar_testing.hpp"

namespace corvane {
namespace {

// Phi from the long-double complementary error function: some 19 significant digits.
long double reference_phi(double x) {
  // Using erfc of -x / sqrt(2) keeps the lower tail accurate; 1 - erf would cancel to zero there.
  return 0.5L * std::erfc(-static_cast<long double>(x) * 0.70710678118654752440084436210484903928L);
}

// Phi = 1/2 + phi(x) (x + x^3/3 + x^5/(3 5) + ...), summed in long double: a second
// reference that shares no code with the error function.
long double series_phi(double x) {
  const long double t = x;
  long double term = t;
  long double sum = t;
  for (int k = 1; k < 200; ++k) {
    // Each term comes from the one before: t becomes t^3 / 3 at k = 1 and t^5 / 15 at k = 2. For
    // |x| up to 3 the terms shrink from k = 5 on, so 200 of them are ample.
    term *= t * t / (2.0L * k + 1.0L);
    sum += term;
  }
  return 0.5L + std::exp(-t * t / 2.0L) / std::sqrt(2.0L * 3.14159265358979323846264338327950288L) * sum;
}

TEST(NormCdf, IsAccurateToAboutOneInTenToTheFifteenFromMinus38To8) {
  double worst = 0.0;
  double worst_at = 0.0;
  for (int i = 0; i <= 46000; ++i) {
    // Computed from the index, since adding 0.001 repeatedly would let rounding build up over
    // 46000 steps.
    const double x = -38.0 + 0.001 * i;
    const long double expected = reference_phi(x);
    const double actual = norm_cdf(x);
    if (expected < DBL_MIN) {
      // Subnormal results carry fewer digits: an absolute bound is all a double can give.
      EXPECT_NEAR(actual, static_cast<double>(expected), 1e-322) << "at " << x;
      continue;
    }
    const double relative = static_cast<double>(std::fabs((actual - expected) / expected));
    // Keeping the worst point gives one failure that names where it happened. The assertion after
    // the loop covers the whole sweep.
    if (relative > worst) {
      worst = relative;
      worst_at = x;
    }
  }
  EXPECT_LT(worst, 1.5e-15) << "worst at " << worst_at;
}

TEST(NormCdf, AgreesWithAnIndependentSeriesInTheBody) {
  // The step 0.125 is exact in binary, so the loop lands on 0 and on 3 exactly.
  for (double x = -3.0; x <= 3.0; x += 0.125) {
    SCOPED_TRACE(x);
    const long double expected = series_phi(x);
    EXPECT_LT(std::fabs((norm_cdf(x) - expected) / expected), 1.5e-15);
  }
}

TEST(NormCdf, SpecialPoints) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(norm_cdf(0.0), 0.5);
  EXPECT_EQ(norm_cdf(inf), 1.0);
  EXPECT_EQ(norm_cdf(-inf), 0.0);
  // The upper tail at 40 is far too small to change 1, and the lower tail at -40 is below the
  // smallest positive double, so both results are exact.
  EXPECT_EQ(norm_cdf(40.0), 1.0);
  EXPECT_EQ(norm_cdf(-40.0), 0.0);
  EXPECT_TRUE(std::isnan(norm_cdf(std::numeric_limits<double>::quiet_NaN())));
  for (const double x : {0.1, 1.0, 2.5, 6.0}) {
    SCOPED_TRACE(x);
    // The bound is narrower than the gap from 1 to the next double above, so the sum may fall one
    // step short of 1 but not exceed it.
    EXPECT_NEAR(norm_cdf(x) + norm_cdf(-x), 1.0, 2e-16);
  }
}

TEST(NormCdf, DualCarriesTheDensityAndItsSlope) {
  for (const double x : {-30.0, -6.0, -1.3, 0.0, 0.4, 2.0, 8.0}) {
    SCOPED_TRACE(x);
    const double density = std::exp(-0.5 * x * x) / std::sqrt(2.0 * std::numbers::pi);
    // Seeding both directions gives d1 = Phi' and d12 = Phi''.
    const Dual result = norm_cdf(Dual(make_fwd2(x, 1.0, 1.0, 0.0)));
    EXPECT_EQ(value(result), norm_cdf(x));
    EXPECT_NEAR(d1_part(result.nested()), density, 1e-15 * density);
    // The slope of the density is -x times the density. At x = 0 the relative part of the bound is
    // zero, and 1e-300 keeps it positive.
    EXPECT_NEAR(d12_part(result.nested()), -x * density, 1e-15 * std::fabs(x) * density + 1e-300);

    // The same derivative by the other route: a leaf is recorded and the backward sweep must leave
    // the density on it.
    const RecordingTape tape;
    const Dual leaf(x);
    const Dual recorded = norm_cdf(leaf);
    recorded.backward_to_mark();
    EXPECT_NEAR(v_part(leaf.adjoint()), density, 1e-15 * density);
  }
  EXPECT_NEAR(d1_part(norm_cdf(Dual(make_fwd2(0.0, 1.0))).nested()), 0.3989422804014327, 1e-16);
}

TEST(NormCdf, DualBeyondUnderflowIsAFlatConstant) {
  const RecordingTape tape;
  for (const double x : {-40.0, 40.0, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(x);
    const Dual leaf(x);
    const Dual result = norm_cdf(leaf);
    EXPECT_EQ(value(result), x > 0 ? 1.0 : 0.0);
    result.backward_to_mark();
    // Must be exactly zero, also at infinity, where multiplying an infinite x by a zero density
    // would give NaN.
    EXPECT_EQ(v_part(leaf.adjoint()), 0.0);
  }
}

}  // namespace
}  // namespace corvane
