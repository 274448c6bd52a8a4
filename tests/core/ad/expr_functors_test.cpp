/*
 * Pins down max, min, pow and abs on Dual at points where the slope is not unique or the usual
 * formula breaks down. The tests record a function on the fixture's empty tape, then read the
 * partials from the result's node, or sweep back to the mark and read the adjoints. Operands built
 * with make_fwd2 also carry directional parts, which shows what the function does to them.
 * Expected numbers are compared exactly, without a tolerance.
 */
#include "ad/expr_functors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ad/dual.hpp"
#include "ad/recording_fixture.hpp"

namespace corvane {
namespace {

using ExprTest = testing::RecordingTest;

TEST_F(ExprTest, MaxAndMinGiveBothSidesPartialZeroAtATie) {
  const Dual a(make_fwd2(1.0, 0.3, 0.4, 0.5));
  const Dual b(make_fwd2(1.0, 0.7, 0.8, 0.9));
  const Dual larger = 2.0;
  // At the tie both values are 1.0: the result takes a's directional parts (d1 is 0.3, not 0.7),
  // yet neither operand gets a slope. Against larger = 2.0, max gives the whole slope to the
  // second operand and min gives it to the first.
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
    ASSERT_EQ(node.pair_count(), 2u);
    EXPECT_EQ(d1_part(c.result.nested()), d1_part(c.expected_value));
    EXPECT_EQ(d12_part(c.result.nested()), d12_part(c.expected_value));
    EXPECT_EQ(v_part(node.partial(0)), c.partial_a);
    EXPECT_EQ(v_part(node.partial(1)), c.partial_b);
  }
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
    // Drops the nodes of the previous case, so the sweep covers just this power and its leaves.
    Tape::rewind_to_mark();
    const Dual a = c.base;
    const Dual b = c.exponent;
    const Dual y = pow(a, b);
    y.backward_to_mark();
    // NaN is unequal to itself, so an expected NaN needs isnan.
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
  const Dual y = pow(a, 2.0);
  EXPECT_EQ(y.nested().value.value, 9.0);
  EXPECT_EQ(d1_part(y.nested()), -6.0);
  EXPECT_EQ(d2_part(y.nested()), -6.0);
  // With f' = -6 and f'' = 2, d12 is 2 * 1 * 1 + (-6) * 0 = 2.
  EXPECT_EQ(d12_part(y.nested()), 2.0);
}

TEST_F(ExprTest, AbsoluteValueHasSlopePlusOneAtZeroAndFlipsAllPartsBelow) {
  const Dual zero = 0.0;
  const Dual below(make_fwd2(-2.0, 1.0, 2.0, 3.0));
  const Dual at_zero = abs(zero);
  const Dual flipped = abs(below);
  EXPECT_EQ(v_part(at_zero.node()->partial(0)), 1.0);
  EXPECT_EQ(v_part(flipped.node()->partial(0)), -1.0);
  EXPECT_EQ(flipped.value(), 2.0);
  EXPECT_EQ(d1_part(flipped.nested()), -1.0);
  EXPECT_EQ(d2_part(flipped.nested()), -2.0);
  EXPECT_EQ(d12_part(flipped.nested()), -3.0);
}

}  // namespace
}  // namespace corvane
