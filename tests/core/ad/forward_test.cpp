/*
 * Checks Fwd2, a number with a value, two first-order directional parts and a mixed second-order
 * part, against formulas written out by hand. Both tests give the inputs non-zero parts, so a
 * missing cross term shows up in d12. No tape is involved.
 */
#include "ad/forward.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane {
namespace {

// Compares within GoogleTest's four units in the last place, because the hand-written formulas may
// round differently from the nested arithmetic.
void expect_parts(const Fwd2& actual, double v, double d1, double d2, double d12) {
  EXPECT_DOUBLE_EQ(v_part(actual), v);
  EXPECT_DOUBLE_EQ(d1_part(actual), d1);
  EXPECT_DOUBLE_EQ(d2_part(actual), d2);
  EXPECT_DOUBLE_EQ(d12_part(actual), d12);
}

// Nesting the first-order rules once gives these second-order forms in (v, d1, d2, d12).
TEST(Fwd, NestedArithmeticFollowsTheSecondOrderRules) {
  const double xv = 1.5, x1 = 0.3, x2 = -0.7, x12 = 0.2;
  const double yv = -2.5, y1 = 1.1, y2 = 0.4, y12 = -0.6;
  const Fwd2 x = make_fwd2(xv, x1, x2, x12);
  const Fwd2 y = make_fwd2(yv, y1, y2, y12);
  {
    SCOPED_TRACE("product");
    // In numbers: the value is -3.75, d1 = 1.65 - 0.75 = 0.9, and d12 = -0.9 + 0.12 - 0.77 - 0.5 =
    // -2.05.
    expect_parts(x * y, xv * yv, xv * y1 + x1 * yv, xv * y2 + x2 * yv, xv * y12 + x1 * y2 + x2 * y1 + x12 * yv);
  }
  {
    SCOPED_TRACE("quotient");
    const double qv = xv / yv;
    const double q1 = (x1 - qv * y1) / yv;
    const double q2 = (x2 - qv * y2) / yv;
    // Differentiating x = q * y in both directions and solving for the mixed part of q gives this
    // d12.
    expect_parts(x / y, qv, q1, q2, (x12 - (q1 * y2 + qv * y12) - q2 * y1) / yv);
  }
  {
    SCOPED_TRACE("exp");
    const double e = std::exp(xv);
    expect_parts(exp(x), e, e * x1, e * x2, e * x12 + e * x1 * x2);
  }
  {
    SCOPED_TRACE("log");
    expect_parts(log(x), std::log(xv), x1 / xv, x2 / xv, (x12 - x1 * x2 / xv) / xv);
  }
  {
    SCOPED_TRACE("sqrt");
    const double s = std::sqrt(xv);
    const double r1 = x1 / (2 * s);
    const double r2 = x2 / (2 * s);
    expect_parts(sqrt(x), s, r1, r2, (x12 - 2 * r1 * r2) / (2 * s));
  }
  {
    SCOPED_TRACE("sum, difference and negation");
    expect_parts(x + y, xv + yv, x1 + y1, x2 + y2, x12 + y12);
    expect_parts(x - y, xv - yv, x1 - y1, x2 - y2, x12 - y12);
    expect_parts(-x, -xv, -x1, -x2, -x12);
  }
  {
    SCOPED_TRACE("with plain numbers");
    expect_parts(x * 2.0, 2 * xv, 2 * x1, 2 * x2, 2 * x12);
    expect_parts(x + 2.0, xv + 2, x1, x2, x12);
    expect_parts(2.0 - x, 2 - xv, -x1, -x2, -x12);
    const Fwd2 full = make_fwd2(2.0) / y;
    // A plain numerator must act like a Fwd2 whose directional parts are zero.
    expect_parts(2.0 / y, v_part(full), d1_part(full), d2_part(full), d12_part(full));
  }
}

TEST(Fwd, PowerWithAPlainExponentCarriesSecondOrderParts) {
  const struct {
    double v;
    double n;
    double f, f1, f2;
  } cases[] = {
      {-3.0, 2.0, 9.0, -6.0, 2.0},
      {0.0, 2.0, 0.0, 0.0, 2.0},
      {0.0, 1.0, 0.0, 1.0, 0.0},
      {2.0, 0.0, 1.0, 0.0, 0.0},
      {-2.0, 3.0, -8.0, 12.0, -12.0},
  };
  // For (-3)^2, d12 = -6 * 0.1 + 2 * 0.5 * 0.25 = -0.35. At base 0 with exponent 1 the second
  // derivative must be 0, although 0^(-1) is infinite.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.v) + " ^ " + std::to_string(c.n));
    const Fwd2 x = make_fwd2(c.v, 0.5, 0.25, 0.1);
    expect_parts(pow_plain_exponent(x, c.n), c.f, c.f1 * 0.5, c.f1 * 0.25, c.f1 * 0.1 + c.f2 * 0.5 * 0.25);
  }
}

}  // namespace
}  // namespace corvane
