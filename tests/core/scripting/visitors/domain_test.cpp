#include "scripting/visitors/domain.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace corvane {
namespace {

Domain constants(const std::vector<double>& values, DomainScope& scope) {
  Domain d = Domain::constant(values.front());
  for (double v : values) d = Domain::join(d, Domain::constant(v), scope);
  return d;
}

std::size_t symbolic_forms(const Domain& d) {
  std::size_t n = 0;
  for (const LinearForm& f : d.forms()) n += f.is_constant() ? 0 : 1;
  return n;
}

}  // namespace

// Folded from constants alone, a value is the number a path computes, rounding and all;
// symbols that cancel leave a number right only up to rounding, which no decision may rest on.
TEST(Domain, KnowsExactlyOnlyWhatConstantsFold) {
  DomainScope scope;
  const Domain sum = combine(NodeKind::Add, Domain::constant(0.1), Domain::constant(0.2), scope);
  EXPECT_EQ(sum.known(), 0.1 + 0.2);
  const Domain acc = Domain::any(scope);
  const Domain rest = combine(NodeKind::Sub, Domain::constant(0.05), acc, scope);
  const Domain reached = combine(NodeKind::Add, acc, rest, scope);
  ASSERT_EQ(reached.forms().size(), 1u);
  EXPECT_TRUE(reached.forms().front().is_constant());
  EXPECT_EQ(reached.forms().front().constant, 0.05);
  EXPECT_FALSE(reached.known().has_value());
  EXPECT_FALSE(reached.exact_constants());
  // A product of two spread numbers is a number of its own: two of them are not known equal.
  const Domain square = combine(NodeKind::Mul, acc, acc, scope);
  const Domain again = combine(NodeKind::Mul, acc, acc, scope);
  EXPECT_FALSE(combine(NodeKind::Sub, square, again, scope).forms().front().is_constant());
  EXPECT_TRUE(combine(NodeKind::Sub, square, square, scope).forms().front().is_constant());
}

TEST(Domain, AMinOrMaxOfASpreadNumberIsEitherOperand) {
  DomainScope scope;
  const Domain rate = Domain::any(scope);
  const Domain capped = combine(NodeKind::Min, rate, Domain::constant(0.05), scope);
  ASSERT_EQ(capped.forms().size(), 2u);
  EXPECT_EQ(symbolic_forms(capped), 1u);
  // Of two constants, the one the evaluators pick.
  EXPECT_EQ(combine(NodeKind::Max, Domain::constant(1), Domain::constant(3), scope).known(), 3.0);
  const Domain picked_over_nan =
      combine(NodeKind::Min, Domain::constant(1), Domain::constant(std::numeric_limits<double>::quiet_NaN()), scope);
  EXPECT_EQ(picked_over_nan.forms().front().constant, 1.0);
  EXPECT_FALSE(picked_over_nan.exact_constants());
}

// Beyond its bound a domain keeps its points and takes its spread values for one new number;
// beyond it in points alone it is any number.
TEST(Domain, StaysWithinItsBound) {
  DomainScope scope;
  std::vector<double> counts;
  for (int k = 0; k < 63; ++k) counts.push_back(k);
  Domain count = constants(counts, scope);
  EXPECT_EQ(count.forms().size(), 63u);
  for (int k = 0; k < 5; ++k) count = Domain::join(count, Domain::any(scope), scope);
  EXPECT_EQ(count.forms().size(), Domain::kMaxForms);
  EXPECT_EQ(symbolic_forms(count), 1u);

  counts.push_back(63);
  counts.push_back(64);
  const Domain too_many = constants(counts, scope);
  ASSERT_EQ(too_many.forms().size(), 1u);
  EXPECT_EQ(symbolic_forms(too_many), 1u);

  // A sum of more numbers than a form names is a number of its own.
  Domain sum = Domain::any(scope);
  for (std::size_t k = 0; k < Domain::kMaxTerms; ++k) sum = combine(NodeKind::Add, sum, Domain::any(scope), scope);
  ASSERT_EQ(sum.forms().size(), 1u);
  EXPECT_EQ(sum.forms().front().terms.size(), 1u);

}

// However long the script, the analysis combines at most kMaxPairs pairs of values; past them
// a combination is any number.
TEST(Domain, ACombinationPastTheScopesPairsIsAnyNumber) {
  DomainScope scope;
  EXPECT_EQ(combine(NodeKind::Add, Domain::constant(1), Domain::constant(2), scope).known(), 3.0);
  ASSERT_TRUE(scope.spend(DomainScope::kMaxPairs - 2));
  EXPECT_FALSE(scope.spend(2));
  EXPECT_EQ(combine(NodeKind::Add, Domain::constant(1), Domain::constant(2), scope).known(), 3.0);
  const Domain past = combine(NodeKind::Add, Domain::constant(1), Domain::constant(2), scope);
  ASSERT_EQ(past.forms().size(), 1u);
  EXPECT_FALSE(past.forms().front().is_constant());
}

TEST(Domain, ThresholdPointsAreTheNearestConstantsEitherSideOfZero) {
  DomainScope scope;
  const Domain d = Domain::join(constants({-2.0, -0.5, 0.0, 1.0, 3.0}, scope), Domain::any(scope), scope);
  const ThresholdPoints p = threshold_points(NodeKind::SuperiorOrEqual, d);
  EXPECT_FALSE(p.only_points);
  EXPECT_TRUE(p.at_zero);
  EXPECT_EQ(p.below, -0.5);
  EXPECT_EQ(p.above, 1.0);
  // For ==, a point within its tolerance of 0 is a tie.
  const Domain near_zero = constants({0.1 + 0.2 - 0.3, 1.0}, scope);
  EXPECT_TRUE(threshold_points(NodeKind::Equal, near_zero).at_zero);
  EXPECT_FALSE(threshold_points(NodeKind::Superior, near_zero).at_zero);
  EXPECT_EQ(threshold_points(NodeKind::Superior, near_zero).above, 0.1 + 0.2 - 0.3);
  // An infinite difference keeps the centred shape.
  EXPECT_EQ(threshold_points(NodeKind::Superior, constants({1.0, std::numeric_limits<double>::infinity()}, scope)),
            ThresholdPoints{});
}

}  // namespace corvane
