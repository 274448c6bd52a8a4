/*
 * Checks that formulas written once for any Scalar type work for both double and Dual. The
 * static_asserts fix at compile time which types qualify and that a Dual does not convert to
 * double. The typed suite then runs generic code and comparisons once per type, with the tape
 * recording.
 */
#include "ad/scalar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace corvane {
namespace {

static_assert(Scalar<double>);
static_assert(Scalar<Dual>);
static_assert(!Scalar<float>);
static_assert(!Scalar<Fwd2>);
static_assert(!std::is_convertible_v<Dual, double>, "a Dual must never turn into a double silently");
// Stricter than the line above: an explicit cast to double is ruled out as well.
static_assert(!std::is_constructible_v<double, Dual>, "value(x) is the one way to a plain number");

// A formula as generic pricing code writes it: std functions by ADL, plain constants,
// assigning forms with plain numbers and with numbers of the type.
template <Scalar T>
T generic_formula(const T& rate, const T& spot) {
  using std::exp;
  using std::log;
  using std::max;
  using std::min;
  using std::pow;
  using std::sqrt;
  using std::abs;
  T discount = exp(-rate * 2.5);
  T forward = spot / discount;
  // With rate 0.03 and spot 105, discount is about 0.928 and forward about 113.18, so max keeps
  // 13.18 and min takes spot.
  T payoff = max(forward - 100.0, T(0.0)) + min(forward, spot) * 0.5;
  payoff += log(spot) * sqrt(forward) - pow(rate, 2.0) + abs(rate - 0.5);
  payoff -= 1.0;
  payoff *= discount;
  payoff /= 2;
  return payoff;
}

template <class T>
class ScalarTest : public ::testing::Test {
 protected:
  // Runs for double too, where the tape stays unused.
  void SetUp() override { Tape::start_recording(); }
  void TearDown() override {
    Tape::stop_recording();
    Tape::rewind_to_init();
  }
};
using ScalarTypes = ::testing::Types<double, Dual>;
TYPED_TEST_SUITE(ScalarTest, ScalarTypes);

TYPED_TEST(ScalarTest, GenericCodeGivesTheSamePlainValueForEveryScalar) {
  const TypeParam rate = 0.03;
  const TypeParam spot = 105.0;
  // The double version serves as the reference, so for Dual this compares two number types.
  const double expected = generic_formula<double>(0.03, 105.0);
  EXPECT_DOUBLE_EQ(value(generic_formula<TypeParam>(rate, spot)), expected);
}

TYPED_TEST(ScalarTest, ComparisonsLookAtThePlainValue) {
  const TypeParam a = 1.0;
  const TypeParam b = 2.0;
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(a <= 1.0);
  EXPECT_TRUE(b > 1.5);
  EXPECT_TRUE(a == 1.0);
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(a >= b);
}

}  // namespace
}  // namespace corvane
