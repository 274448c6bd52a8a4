#include "scripting/visitors/domain.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <string>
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

// Every field of every form, bits and all, and the first that differs.
::testing::AssertionResult same_domain(const Domain& a, const Domain& b) {
  if (a.forms().size() != b.forms().size()) {
    return ::testing::AssertionFailure() << a.forms().size() << " forms against " << b.forms().size();
  }
  for (std::size_t k = 0; k < a.forms().size(); ++k) {
    const LinearForm& x = a.forms()[k];
    const LinearForm& y = b.forms()[k];
    const bool same = std::bit_cast<std::uint64_t>(x.constant) == std::bit_cast<std::uint64_t>(y.constant) &&
                      x.exact == y.exact && x.terms.size() == y.terms.size() &&
                      std::equal(x.terms.begin(), x.terms.end(), y.terms.begin(),
                                 [](const LinearForm::Term& s, const LinearForm::Term& t) {
                                   return s.symbol == t.symbol && std::bit_cast<std::uint64_t>(s.coefficient) ==
                                                                      std::bit_cast<std::uint64_t>(t.coefficient);
                                 }) &&
                      x.choices == y.choices;
    if (!same) return ::testing::AssertionFailure() << "form " << k << " differs";
  }
  return ::testing::AssertionSuccess();
}

// The values of `a` then those of `b`, as a combination makes them.
std::vector<LinearForm> values_of(const Domain& a, const Domain& b) {
  std::vector<LinearForm> out(a.forms().begin(), a.forms().end());
  out.insert(out.end(), b.forms().begin(), b.forms().end());
  return out;
}

// Domains whose values overlap, with the choices of two reads, some exact and some not, and
// counts of values either side of the bound.
std::vector<std::pair<Domain, Domain>> overlapping_domains(DomainScope& scope) {
  const Domain rate = Domain::any(scope);
  const auto counted = [&](int from, int to, const Domain& spread) {
    Domain d = Domain::constant(from);
    for (int k = from + 1; k < to; ++k) d = Domain::join(d, Domain::constant(k), scope);
    d = Domain::join(d, combine(NodeKind::Add, spread, d, scope), scope);
    return d.read_as(scope.fresh());
  };
  const Domain inexact = combine(NodeKind::Add, combine(NodeKind::Sub, Domain::constant(3), rate, scope), rate, scope);
  return {{counted(0, 10, rate), counted(5, 15, rate)},
          {counted(0, 20, rate), counted(10, 30, Domain::any(scope))},
          {counted(0, 40, Domain::any(scope)), counted(30, 70, Domain::any(scope))},
          {counted(0, 3, rate), Domain::join(inexact, Domain::constant(3), scope)}};
}

// Values with NaN coefficients, of one form to a sort but two to a merge, read twice: a sort of
// them all sets their order, as it always has.
std::pair<Domain, Domain> nan_coefficients(DomainScope& scope) {
  const Domain huge = combine(NodeKind::Mul, combine(NodeKind::Mul, Domain::any(scope), Domain::constant(1e300), scope),
                              Domain::constant(1e300), scope);
  const Domain nan_terms = combine(NodeKind::Mul, huge, Domain::join(Domain::constant(0), Domain::constant(1), scope), scope);
  const Domain both = Domain::join(nan_terms, nan_terms.read_as(scope.fresh()), scope);
  return {both.read_as(scope.fresh()), both.read_as(scope.fresh())};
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

// A join merges the two sorted lists of values it is given: the domain of all their values,
// merged and bounded, as one made of them in any order is.
TEST(Domain, AJoinIsTheDomainOfAllItsValues) {
  DomainScope scope;
  std::vector<std::pair<Domain, Domain>> cases = overlapping_domains(scope);
  cases.push_back(nan_coefficients(scope));
  for (const auto& [a, b] : cases) {
    SCOPED_TRACE(std::to_string(a.forms().size()) + " and " + std::to_string(b.forms().size()) + " values");
    DomainScope for_join = scope;
    DomainScope for_values = scope;
    std::vector<LinearForm> values = values_of(a, b);
    EXPECT_TRUE(same_domain(Domain::join(a, b, for_join), Domain::of_forms(values, for_values)));
  }
}

// The values a combination makes are merged by form whatever order they come in, below the
// bound, across it, and past it, where only the points are kept.
TEST(Domain, TheOrderValuesAreMadeInDoesNotShow) {
  DomainScope scope;
  for (const auto& [a, b] : overlapping_domains(scope)) {
    SCOPED_TRACE(std::to_string(a.forms().size()) + " and " + std::to_string(b.forms().size()) + " values");
    std::vector<LinearForm> made = values_of(a, b);
    made.insert(made.end(), made.begin(), made.end());
    std::vector<LinearForm> reversed(made.rbegin(), made.rend());
    std::vector<LinearForm> rotated = made;
    std::rotate(rotated.begin(), rotated.begin() + static_cast<std::ptrdiff_t>(made.size() / 3), rotated.end());
    DomainScope first = scope;
    const Domain expected = Domain::of_forms(made, first);
    for (std::vector<LinearForm>* other : {&reversed, &rotated}) {
      DomainScope again = scope;
      EXPECT_TRUE(same_domain(Domain::of_forms(*other, again), expected));
    }
  }
}

}  // namespace corvane
