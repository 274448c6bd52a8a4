/*
 * Compares the derivatives of each operator and function with finite differences, one formula at a
 * time, through check_derivatives. A formula is a generic lambda together with the point at which
 * it is evaluated, so the same text can run on different number types. The last test uses the
 * recording fixture instead, because it looks at the node that a max leaves on the tape.
 */
#include "ad/expr_operators.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ad/dual.hpp"
#include "ad/derivative_check.hpp"
#include "ad/recording_fixture.hpp"

namespace corvane {
namespace {

using testing::check_derivatives;
using testing::make_formula;

TEST(Expr, EveryOperatorAndFunctionMatchesFiniteDifferencesToSecondOrder) {
  // The using-declarations let a call find the std function for double, while argument-dependent
  // lookup finds the overload for other types. The abs cases cube the input because abs alone has
  // no curvature: at -0.4 the result is -x^3, with slope -0.48 and second derivative 2.4.
  const testing::Formula formulas[] = {
      make_formula("a + b", []<class T>(const std::vector<T>& x) -> T { return x[0] + x[1]; }, {1.3, -0.7}),
      make_formula("a - b", []<class T>(const std::vector<T>& x) -> T { return x[0] - x[1]; }, {1.3, -0.7}),
      make_formula("a * b", []<class T>(const std::vector<T>& x) -> T { return x[0] * x[1]; }, {1.3, -0.7}),
      make_formula("a / b", []<class T>(const std::vector<T>& x) -> T { return x[0] / x[1]; }, {1.3, -0.7}),
      make_formula("-a", []<class T>(const std::vector<T>& x) -> T { return -x[0]; }, {1.3}),
      make_formula("constants on either side",
                   []<class T>(const std::vector<T>& x) -> T {
                     return x[0] * 2.5 + 3.0 / x[0] - (1.5 - x[0]) / 4.0 + (2.0 + x[0]) * (x[0] - 1.0);
                   },
                   {0.8}),
      make_formula("exp(a)", []<class T>(const std::vector<T>& x) -> T { using std::exp; return exp(x[0]); }, {0.4}),
      make_formula("log(a)", []<class T>(const std::vector<T>& x) -> T { using std::log; return log(x[0]); }, {0.4}),
      make_formula("sqrt(a)", []<class T>(const std::vector<T>& x) -> T { using std::sqrt; return sqrt(x[0]); }, {0.4}),
      make_formula("abs(a) below zero", []<class T>(const std::vector<T>& x) -> T { using std::abs; return abs(x[0] * x[0] * x[0]); }, {-0.4}),
      make_formula("fabs(a) above zero", []<class T>(const std::vector<T>& x) -> T { using std::fabs; return fabs(x[0] * x[0] * x[0]); }, {0.4}),
      make_formula("pow(a, b)", []<class T>(const std::vector<T>& x) -> T { using std::pow; return pow(x[0], x[1]); }, {1.7, 2.3}),
      make_formula("pow(a, k1 / k2)", []<class T>(const std::vector<T>& x) -> T { using std::pow; return pow(x[0], 3.0 / 7.0); }, {1.7}),
      make_formula("pow(k, b)", []<class T>(const std::vector<T>& x) -> T { using std::pow; return pow(2.5, x[0]); }, {1.7}),
      make_formula("pow of a negative base to an integral power", []<class T>(const std::vector<T>& x) -> T { using std::pow; return pow(x[0], 3.0); }, {-1.5}),
      make_formula("max(a, b) and min(a, b)",
                   []<class T>(const std::vector<T>& x) -> T {
                     using std::max;
                     using std::min;
                     // The operands are kept apart (1.3 against 0.7, 0.91 against 0.1, 0.5 against
                     // 0.7), since a finite difference across a tie would mix two branches. In the
                     // last min the constant wins, so that term adds no slope.
                     return max(x[0], x[1]) * 2.0 + min(x[0], x[1]) * 3.0 + max(x[0] * x[1], 0.1) + min(0.5, x[1]);
                   },
                   {1.3, 0.7}),
      make_formula("a * (b / c) ^ ((d - e) / (f - g))",
                   []<class T>(const std::vector<T>& x) -> T {
                     using std::pow;
                     // The exponent is 0.6 / 1.5 = 0.4 and the base 2.0 / 1.5 is positive, so the
                     // power has a slope in both.
                     return x[0] * pow(x[1] / x[2], (x[3] - x[4]) / (x[5] - x[6]));
                   },
                   {1.1, 2.0, 1.5, 0.9, 0.3, 2.2, 0.7}),
      make_formula("a + (b - c) / d * max(min(e + f * k1, g), h)",
                   []<class T>(const std::vector<T>& x) -> T {
                     using std::max;
                     using std::min;
                     // Here min picks x[4] + x[5] * 0.5 = 0.6 over 0.9, and max keeps it over 0.2,
                     // so the slope flows through the innermost sum.
                     return x[0] + (x[1] - x[2]) / x[3] * max(min(x[4] + x[5] * 0.5, x[6]), x[7]);
                   },
                   {0.1, 1.2, 0.4, 0.8, 0.3, 0.6, 0.9, 0.2}),
      make_formula("(ln(a / b) + c * d * k1) / e",
                   []<class T>(const std::vector<T>& x) -> T {
                     using std::log;
                     return (log(x[0] / x[1]) + x[2] * x[3] * 0.5) / x[4];
                   },
                   {1.2, 0.9, 0.3, 0.7, 0.25}),
      make_formula("assigning forms with numbers, expressions and plain numbers",
                   []<class T>(const std::vector<T>& x) -> T {
                     using std::exp;
                     // Each step reads the y left by the one before, so the derivatives must chain
                     // through all of them. The 3 below is an int on purpose of coverage:
                     // assigning forms take integers as well as doubles.
                     T y = x[0];
                     y += x[1] * x[2] / x[0];
                     y -= exp(x[1]);
                     y *= x[2];
                     y /= x[1] + 0.5;
                     y += 2.0;
                     y *= 3;
                     y -= x[0];
                     y /= x[2];
                     return y;
                   },
                   {1.2, 0.4, 0.7}),
  };
  for (const auto& f : formulas) check_derivatives(f);
}

using ExprTest = testing::RecordingTest;

TEST_F(ExprTest, MaxOfTwoEqualExpressionsKeepsTheTieRule) {
  const Dual a = 2.0;
  const Dual b = 3.0;
  using std::max;
  // Both arguments have the same type, so std::max, brought in above, is a candidate too. It would
  // return one of the operands and leave two pairs with partials 3 and 2. Four pairs, all with
  // partial zero, show that the overload for expressions was chosen and applied the tie rule at 6
  // = 6.
  const Dual y = max(a * b, a * b);
  ASSERT_EQ(y.node()->pair_count(), 4u);
  for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(v_part(y.node()->partial(k)), 0.0);
}

}  // namespace
}  // namespace corvane
