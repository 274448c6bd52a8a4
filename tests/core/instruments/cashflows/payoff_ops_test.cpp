/*
 * Checks the expression trees that describe a coupon's payoff as a function of its fixing. Trees
 * are built from the small helpers below, evaluated on plain and differentiable scalars, and
 * passed to validate_coupon_payoff, which refuses non-finite constants and a floor above its cap.
 * Nesting depth is limited when a node is built, not when the tree is evaluated. Much of the
 * detail lies in which operand Min and Max return, because that decides how ties, NaN and
 * derivatives come out.
 */
#include "instruments/cashflows/payoff_ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "math/scalar_testing.hpp"
#include "support/expect_cv_error.hpp"
#include "support/non_finite.hpp"

namespace corvane {
namespace {

PayoffOps x() { return PayoffOps::underlying(); }
PayoffOps c(double v) { return PayoffOps::constant(v); }
// The cap is applied inside and the floor outside, so the floor would win if the two crossed.
// Validation recognises this nesting as a collar.
PayoffOps collar(double floor, double cap) { return PayoffOps::max(PayoffOps::min(x(), c(cap)), c(floor)); }

template <class T>
class PayoffOpsTest : public ::testing::Test {};
TYPED_TEST_SUITE(PayoffOpsTest, ScalarTypes);

TYPED_TEST(PayoffOpsTest, EvaluatesEachNodeKind) {
  using T = TypeParam;
  // A comparison with NaN is false, so Max and Min fall through to their right operand: max(NaN,
  // 1) is 1, yet min(1, NaN) is NaN. Swapping operands would therefore change results. The
  // difference row would likewise give -0.75 instead of 0.75 if its sides were exchanged.
  const struct {
    std::string_view label;
    PayoffOps tree;
    double at;
    double expected;
  } cases[] = {
      {"collar below floor", collar(0.01, 0.04), -0.02, 0.01},
      {"collar inside", collar(0.01, 0.04), 0.025, 0.025},
      {"collar above cap", collar(0.01, 0.04), 0.06, 0.04},
      {"difference is left minus right", PayoffOps::sub(c(1.0), x()), 0.25, 0.75},
      {"product", PayoffOps::mul(c(3.0), x()), 0.5, 1.5},
      {"sum", PayoffOps::add(x(), c(0.5)), 0.25, 0.75},
      {"max of NaN and 1 takes the right side", PayoffOps::max(x(), c(1.0)), kNaN, 1.0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_DOUBLE_EQ(value(row.tree.template eval<T>(T(row.at))), row.expected);
  }
  // Min of 1 and NaN also takes the right side: NaN.
  EXPECT_TRUE(std::isnan(value(PayoffOps::min(c(1.0), x()).template eval<T>(T(kNaN)))));
}

TEST(PayoffOps, TheChosenSideOfATieIsTheLeftOneAndCarriesTheDerivative) {
  RecordingTape tape;
  const Dual fixing = 0.02;
  // At a tie Max keeps the left operand, here the fixing itself.
  const Dual at_tie = PayoffOps::max(x(), c(0.02)).eval(fixing);
  // The same node, not merely an equal value: Max hands back the chosen operand, so its derivative
  // with respect to the fixing is 1 at the tie.
  EXPECT_EQ(at_tie.node(), fixing.node());
  EXPECT_EQ(value(collar(0.01, 0.04).eval(Dual(0.05))), 0.04);
  const Dual inside = PayoffOps::mul(c(2.0), collar(0.01, 0.04)).eval(fixing);
  inside.backward_to_mark();
  // The fixing 0.02 lies between 0.01 and 0.04, so the collar passes it through with slope 1 and
  // the factor 2 is all that remains.
  EXPECT_EQ(v_part(fixing.adjoint()), 2.0);
}

TEST(PayoffOps, CopiesAreDeep) {
  PayoffOps original = collar(0.01, 0.04);
  const PayoffOps copy = original;
  // Replacing the original's tree must leave the copy alone. Shared nodes would show up here as a
  // copy that changed or lost its cap of 0.04.
  original = PayoffOps::sub(x(), c(1.0));
  EXPECT_EQ(copy, collar(0.01, 0.04));
  EXPECT_EQ(copy.eval(0.05), 0.04);
  EXPECT_FALSE(copy == original);
}

TEST(PayoffOps, ValidationChecksBoundsAndTheCollarOrder) {
  // The collar order is tested before finiteness: an infinite floor above the cap reports the
  // order error, while a NaN bound fails no ordering comparison and reaches the finiteness check.
  // That check goes below the top node, as the -infinity inside a product shows.
  const struct {
    std::string_view label;
    PayoffOps tree;
    std::string error;  // empty: valid
  } cases[] = {
      {"collar", collar(0.01, 0.04), ""},
      {"floor equal to cap", collar(0.02, 0.02), ""},
      {"floor above cap", collar(0.03, 0.02), "Invalid value error: Coupon floor cannot exceed cap"},
      {"NaN floor", collar(kNaN, 0.02), "Invalid value error: Coupon payoff bounds must be finite"},
      {"NaN cap", collar(0.01, kNaN), "Invalid value error: Coupon payoff bounds must be finite"},
      {"infinite floor above cap", collar(kInf, 0.02), "Invalid value error: Coupon floor cannot exceed cap"},
      {"infinite cap", PayoffOps::min(x(), c(kInf)), "Invalid value error: Coupon payoff bounds must be finite"},
      {"deep constant", PayoffOps::add(x(), PayoffOps::mul(c(2.0), c(-kInf))),
       "Invalid value error: Coupon payoff bounds must be finite"},
      // Only the collar shape is compared: a floor above a cap inside a sum is a payoff.
      {"other shape", PayoffOps::max(PayoffOps::add(x(), c(0.04)), c(0.05)), ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    if (row.error.empty()) {
      EXPECT_NO_THROW(validate_coupon_payoff(row.tree));
    } else {
      expect_cv_error([&] { validate_coupon_payoff(row.tree); }, CvErrorKind::InvalidValue, row.error);
    }
  }
}

TEST(PayoffOps, TreesDeeperThanTheLimitAreRefused) {
  PayoffOps tree = x();
  // A lone leaf has depth 1 and each sum adds a level, so the loop stops exactly at the limit of
  // 64. Evaluated at 0, the tree adds up its 63 ones.
  for (int depth = 1; depth < PayoffOps::kMaxDepth; ++depth) tree = PayoffOps::add(std::move(tree), c(1.0));
  EXPECT_EQ(tree.depth(), PayoffOps::kMaxDepth);
  EXPECT_EQ(tree.eval(0.0), PayoffOps::kMaxDepth - 1.0);
  // One more level fails while the node is being built, so no tree over the limit comes into
  // being.
  expect_cv_error([&] { (void)PayoffOps::add(tree, c(1.0)); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Payoff expression nests deeper than 64 levels");
}

}  // namespace
}  // namespace corvane
