/*
 * Exercises expressions over Dual from two sides: their derivatives and their trace on the tape.
 * The first test runs a table of generic formulas against finite differences. The others use the
 * recording fixture, where leaves are created first, an assignment then records the whole
 * expression as one node, and a sweep back to the mark, where there is one, fills the adjoints of
 * the leaves. They cover the order and number of pairs, constants, recording switched off, and the
 * values chosen at ties, at zero and for negative bases.
 */
#include "ad/expr.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ad/dual.hpp"
#include "ad/derivative_check.hpp"
#include "ad/recording_fixture.hpp"

namespace corvane {
namespace {

using testing::check_derivatives;
using testing::make_formula;

// Uses plain TEST under a suite name of its own, because GoogleTest does not allow TEST and TEST_F
// to share a suite.
TEST(Expr, EveryOperatorAndFunctionMatchesFiniteDifferencesToSecondOrder) {
  // The explicit return type T turns each formula's expression into a finished number before it
  // leaves the lambda. The points avoid kinks and poles: log and sqrt are taken at 0.4, and the
  // abs cases cube -0.4 and 0.4, which stays clear of zero and gives a second derivative that is
  // not zero.
  const testing::Formula formulas[] = {
      make_formula("a + b", []<class T>(const std::vector<T>& x) -> T { return x[0] + x[1]; }, {1.3, -0.7}),
      make_formula("a - b", []<class T>(const std::vector<T>& x) -> T { return x[0] - x[1]; }, {1.3, -0.7}),
      make_formula("a * b", []<class T>(const std::vector<T>& x) -> T { return x[0] * x[1]; }, {1.3, -0.7}),
      make_formula("a / b", []<class T>(const std::vector<T>& x) -> T { return x[0] / x[1]; }, {1.3, -0.7}),
      make_formula("-a", []<class T>(const std::vector<T>& x) -> T { return -x[0]; }, {1.3}),
      make_formula("constants on either side",
                   []<class T>(const std::vector<T>& x) -> T {
                     // Puts a plain number on each side of an operator, since 3.0 / x and x / 3.0
                     // have different slopes. At 0.8 the terms are 2.0 + 3.75 - 0.175 - 0.56 =
                     // 5.015.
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
                     // The first two terms take x[0] = 1.3 and x[1] = 0.7, the third takes the
                     // product 0.91 over the constant 0.1, and the fourth takes the constant 0.5
                     // over 0.7. A new point must keep these pairs unequal, or the finite
                     // differences straddle a kink.
                     return max(x[0], x[1]) * 2.0 + min(x[0], x[1]) * 3.0 + max(x[0] * x[1], 0.1) + min(0.5, x[1]);
                   },
                   {1.3, 0.7}),
      make_formula("a * (b / c) ^ ((d - e) / (f - g))",
                   []<class T>(const std::vector<T>& x) -> T {
                     using std::pow;
                     // Base and exponent both depend on inputs, so this needs the slope in the
                     // exponent, a^b ln a, as well as the one in the base. The base is 2.0 / 1.5,
                     // and must stay positive for that logarithm.
                     return x[0] * pow(x[1] / x[2], (x[3] - x[4]) / (x[5] - x[6]));
                   },
                   {1.1, 2.0, 1.5, 0.9, 0.3, 2.2, 0.7}),
      make_formula("a + (b - c) / d * max(min(e + f * k1, g), h)",
                   []<class T>(const std::vector<T>& x) -> T {
                     using std::max;
                     using std::min;
                     // The quotient is 0.8 / 0.8 = 1 and the nested choice gives 0.6, from x[4] +
                     // x[5] * 0.5, so the result is 0.7. x[6] and x[7] lose and have slope zero.
                     return x[0] + (x[1] - x[2]) / x[3] * max(min(x[4] + x[5] * 0.5, x[6]), x[7]);
                   },
                   {0.1, 1.2, 0.4, 0.8, 0.3, 0.6, 0.9, 0.2}),
      make_formula("(ln(a / b) + c * d * k1) / e",
                   []<class T>(const std::vector<T>& x) -> T {
                     using std::log;
                     // At this point the value is (ln(1.2 / 0.9) + 0.105) / 0.25, about 1.571. The
                     // division by 0.25 multiplies every slope in the numerator by 4.
                     return (log(x[0] / x[1]) + x[2] * x[3] * 0.5) / x[4];
                   },
                   {1.2, 0.9, 0.3, 0.7, 0.25}),
      make_formula("assigning forms with numbers, expressions and plain numbers",
                   []<class T>(const std::vector<T>& x) -> T {
                     using std::exp;
                     // The running value is 1.2, 1.433, -0.058, -0.041, -0.045, 1.955, 5.864,
                     // 4.664 and finally about 6.662. x[0], x[1] and x[2] come back in several
                     // steps, so their slopes must add up over the chain.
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

TEST_F(ExprTest, AWholeExpressionIsOneNodeWithItsLeavesInOrder) {
  const Dual a = 1.5;
  const Dual b = 2.0;
  const Dual c = 0.5;
  const std::size_t before = Tape::size();
  // Intermediate results such as a * b get no node of their own. The pairs follow the leaves as
  // written, a, b, c, b, and each partial is already the slope of the whole expression: 2.0 for a,
  // 1.5 for the first b.
  const Dual y = a * b + exp(c / 2.0) - b;
  ASSERT_EQ(Tape::size(), before + 1);
  const TapeNode& node = *y.node();
  ASSERT_EQ(node.pair_count(), 4u);
  EXPECT_EQ(node.predecessor(0), a.node());
  EXPECT_EQ(node.predecessor(1), b.node());
  EXPECT_EQ(node.predecessor(2), c.node());
  EXPECT_EQ(node.predecessor(3), b.node());
  EXPECT_DOUBLE_EQ(v_part(node.partial(0)), 2.0);
  EXPECT_DOUBLE_EQ(v_part(node.partial(1)), 1.5);
  EXPECT_DOUBLE_EQ(v_part(node.partial(2)), std::exp(0.25) / 2.0);
  EXPECT_DOUBLE_EQ(v_part(node.partial(3)), -1.0);
}

TEST_F(ExprTest, ASquareRecordsTwoPairsForTheSameLeafAndTheSweepAddsBoth) {
  const Dual x = 3.0;
  const Dual y = x * x;
  ASSERT_EQ(y.node()->pair_count(), 2u);
  EXPECT_EQ(y.node()->predecessor(0), x.node());
  EXPECT_EQ(y.node()->predecessor(1), x.node());
  // Each of the two pairs carries the partial 3, and the sweep adds them to 6 = 2 * 3. An adjoint
  // that was overwritten instead of added to would end at 3.
  y.backward_to_mark();
  EXPECT_DOUBLE_EQ(v_part(x.adjoint()), 6.0);
}

TEST_F(ExprTest, MaxAndMinGiveBothSidesPartialZeroAtATie) {
  const Dual a(make_fwd2(1.0, 0.3, 0.4, 0.5));
  const Dual b(make_fwd2(1.0, 0.7, 0.8, 0.9));
  const Dual larger = 2.0;
  // Reading a row: the name, the recorded result, the number whose directional parts it must
  // carry, and the partials towards the first and second operand. At the tie the value follows a,
  // although a's partial is zero.
  const struct {
    const char* name;
    Dual result;
    Fwd2 expected_value;
    double partial_a;
    double partial_b;
  } cases[] = {
      {"max at a tie", max(a, b), a.nested(), 0.0, 0.0},
      {"min at a tie", min(a, b), a.nested(), 0.0, 0.0},
      {"max below", max(a, larger), larger.nested(), 0.0, 1.0},
      {"min below", min(a, larger), a.nested(), 1.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TapeNode& node = *c.result.node();
    // A partial of zero does not remove its pair, so index 0 is the first operand and index 1 the
    // second in each row.
    ASSERT_EQ(node.pair_count(), 2u);
    EXPECT_EQ(d1_part(c.result.nested()), d1_part(c.expected_value));
    EXPECT_EQ(d12_part(c.result.nested()), d12_part(c.expected_value));
    EXPECT_EQ(v_part(node.partial(0)), c.partial_a);
    EXPECT_EQ(v_part(node.partial(1)), c.partial_b);
  }
}

TEST_F(ExprTest, MaxOfTwoEqualExpressionsKeepsTheTieRule) {
  const Dual a = 2.0;
  const Dual b = 3.0;
  using std::max;
  // The tie is found on the values of the subexpressions, 6 and 6. A factor of zero then reaches a
  // and b on both sides, so all four pairs remain but carry nothing back.
  const Dual y = max(a * b, a * b);
  ASSERT_EQ(y.node()->pair_count(), 4u);
  for (std::uint32_t k = 0; k < 4; ++k) EXPECT_EQ(v_part(y.node()->partial(k)), 0.0);
}

TEST_F(ExprTest, AnEightLeafExpressionKeepsFourPairsInlineAndFourInOverflowInLeafOrder) {
  std::vector<Dual> x;
  for (int i = 0; i < 8; ++i) x.emplace_back(1.0 + 0.1 * i);
  const Dual y = x[0] + (x[1] - x[2]) / x[3] * max(min(x[4] + x[5] * 0.5, x[6]), x[7]);
  const TapeNode& node = *y.node();
  ASSERT_EQ(node.pair_count(), 8u);
  // The node holds its first four pairs inline and the rest in overflow; predecessor(k) must run
  // across that border without a change of order, from x[3] inline to x[4] in overflow.
  EXPECT_EQ(node.overflow_count(), 4u);
  for (std::uint32_t k = 0; k < 8; ++k) EXPECT_EQ(node.predecessor(k), x[k].node()) << k;
}

TEST_F(ExprTest, ConstantsNeverBecomeNodesNorPairs) {
  const Dual a = 2.0;
  const std::size_t before = Tape::size();
  // Both pairs belong to a, one from a * 3.0 and one from 4.0 / a. The constants 3.0, 4.0 and 1.0
  // affect the value and partials only.
  const Dual y = a * 3.0 + 4.0 / a - 1.0;
  EXPECT_EQ(Tape::size(), before + 1);
  EXPECT_EQ(y.node()->pair_count(), 2u);
}

TEST_F(ExprTest, AnExpressionWithoutTapeLeavesRecordsANodeWithoutPairs) {
  Tape::stop_recording();
  const Dual a = 2.0;
  const Dual b = 3.0;
  Tape::start_recording();
  ASSERT_FALSE(a.has_node());
  const Dual y = a + b * 2.0;
  ASSERT_TRUE(y.has_node());
  // A node without pairs counts as a leaf, even though y came from an expression.
  EXPECT_TRUE(y.node()->is_leaf());
  EXPECT_EQ(Tape::size(), 1u);
}

TEST_F(ExprTest, RecordingOffGivesTheValueAndNoNode) {
  const Dual a = 2.0;
  const Dual b = 5.0;
  // Turned off after a and b are recorded, so it is the state at the time of the assignment that
  // decides, not whether the operands have nodes.
  Tape::stop_recording();
  const std::size_t before = Tape::size();
  const Dual y = a + b;
  EXPECT_EQ(y.value(), 7.0);
  EXPECT_FALSE(y.has_node());
  EXPECT_EQ(Tape::size(), before);
  testing::expect_node_not_indexed([&] { y.backward_to_mark(); });
}

// exp(b ln a) is NaN for any negative base and its slope in b is NaN at a = 0; the power
// keeps plain pow's values there with the slope b a^(b-1) in a and 0 in b.
TEST_F(ExprTest, PowerOfANonPositiveBaseHasFiniteValueAndSlopes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double base;
    double exponent;
    double value;
    double slope_in_base;
    double slope_in_exponent;
  } cases[] = {
      {-3.0, 2.0, 9.0, -6.0, 0.0},
      {-2.0, 3.0, -8.0, 12.0, 0.0},
      {0.0, 2.0, 0.0, 0.0, 0.0},
      {0.0, 0.5, 0.0, std::numeric_limits<double>::infinity(), 0.0},
      {-2.0, 0.0, 1.0, 0.0, 0.0},
      {-2.0, 0.5, nan, nan, nan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + " ^ " + std::to_string(c.exponent));
    // The fixture set the mark before any leaf, so this empties the tape for each case and keeps
    // one case's nodes out of the next sweep.
    Tape::rewind_to_mark();
    const Dual a = c.base;
    const Dual b = c.exponent;
    const Dual y = pow(a, b);
    y.backward_to_mark();
    // A direct comparison would fail on the last row, where (-2)^0.5 has no real value and NaN is
    // expected throughout. The infinite slope of 0^0.5 compares equal as it is.
    const auto same = [](double actual, double expected) {
      return std::isnan(expected) ? std::isnan(actual) : actual == expected;
    };
    EXPECT_TRUE(same(y.value(), c.value)) << y.value();
    EXPECT_TRUE(same(v_part(a.adjoint()), c.slope_in_base)) << v_part(a.adjoint());
    EXPECT_TRUE(same(v_part(b.adjoint()), c.slope_in_exponent)) << v_part(b.adjoint());
  }
}

TEST_F(ExprTest, PowerOfANegativeBaseCarriesSecondOrderPartsInTheBase) {
  const Dual a(make_fwd2(-3.0, 1.0, 1.0, 0.0));
  // The exponent is a plain number and not a leaf. The slope 2 * (-3) = -6 scales d1 and d2, and
  // d12 comes wholly from the second derivative 2, since a's own d12 is zero.
  const Dual y = pow(a, 2.0);
  EXPECT_EQ(y.nested().value.value, 9.0);
  EXPECT_EQ(d1_part(y.nested()), -6.0);
  EXPECT_EQ(d2_part(y.nested()), -6.0);
  EXPECT_EQ(d12_part(y.nested()), 2.0);
}

TEST_F(ExprTest, AbsoluteValueHasSlopePlusOneAtZeroAndFlipsAllPartsBelow) {
  const Dual zero = 0.0;
  const Dual below(make_fwd2(-2.0, 1.0, 2.0, 3.0));
  const Dual at_zero = abs(zero);
  const Dual flipped = abs(below);
  // The slope at zero is fixed by convention to +1, the one from the right. Below zero the value
  // and all three directional parts change sign together, as d12 has no curvature term to add.
  EXPECT_EQ(v_part(at_zero.node()->partial(0)), 1.0);
  EXPECT_EQ(v_part(flipped.node()->partial(0)), -1.0);
  EXPECT_EQ(flipped.value(), 2.0);
  EXPECT_EQ(d1_part(flipped.nested()), -1.0);
  EXPECT_EQ(d2_part(flipped.nested()), -2.0);
  EXPECT_EQ(d12_part(flipped.nested()), -3.0);
}

}  // namespace
}  // namespace corvane
