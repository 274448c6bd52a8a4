#include "scripting/passes/domain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace corvane {

TEST(Domain, FoldsConstantsAndCancelsTheSymbolsOfOneNumber) {
  DomainScope scope;
  const Domain s = Domain::any(scope);
  const Domain t = Domain::any(scope);
  const Domain two = Domain::constant(2.0);
  EXPECT_EQ(combine(NodeKind::Mul, two, Domain::constant(3.0), scope).known(), 6.0);
  EXPECT_EQ(apply(NodeKind::Exp, Domain::constant(0.0), scope).known(), 1.0);
  // s + (0.05 - s) is 0.05; s + t is not known; 2 s - s - s is 0.
  const Domain rest = combine(NodeKind::Sub, Domain::constant(0.05), s, scope);
  EXPECT_EQ(combine(NodeKind::Add, s, rest, scope).known(), 0.05);
  EXPECT_FALSE(combine(NodeKind::Add, s, t, scope).known());
  const Domain twice = combine(NodeKind::Mul, two, s, scope);
  EXPECT_EQ(combine(NodeKind::Sub, combine(NodeKind::Sub, twice, s, scope), s, scope).known(), 0.0);
  // A product or a power of unknown numbers is a new symbol, unlike either.
  const Domain product = combine(NodeKind::Mul, s, t, scope);
  EXPECT_FALSE(combine(NodeKind::Sub, product, s, scope).known());
  EXPECT_NE(product, combine(NodeKind::Mul, s, t, scope));
  // Division by zero and a NaN fold as the evaluators compute them.
  EXPECT_EQ(combine(NodeKind::Div, Domain::constant(1.0), Domain::constant(0.0), scope).known(),
            std::numeric_limits<double>::infinity());
  EXPECT_EQ(combine(NodeKind::Min, Domain::constant(std::nan("")), Domain::constant(1.0), scope).known(), 1.0);
}

TEST(Domain, AFormOfTooManySymbolsIsANewSymbol) {
  DomainScope scope;
  Domain sum = Domain::constant(0.0);
  for (std::size_t k = 0; k < LinearForm::kMaxTerms; ++k) sum = combine(NodeKind::Add, sum, Domain::any(scope), scope);
  EXPECT_EQ(sum.linear.terms.size(), LinearForm::kMaxTerms);
  const Domain more = combine(NodeKind::Add, sum, Domain::any(scope), scope);
  EXPECT_EQ(more.linear.terms.size(), 1u);
  EXPECT_EQ(more.linear.constant, 0.0);
}

// A difference is constant when its symbols cancel, to the rounding of what went into it.
TEST(Domain, ReadsTheConstantOfADifferenceWhoseSidesMoveAlike) {
  DomainScope scope;
  const Domain s = Domain::any(scope);
  const Domain one = Domain::constant(1.0);
  EXPECT_EQ(fixed_difference(combine(NodeKind::Sub, combine(NodeKind::Add, s, one, scope), s, scope)), 1.0);
  // 0.1 + 0.2 - 0.3 is rounding: read as 0.
  const Domain sum = combine(NodeKind::Add, combine(NodeKind::Add, s, Domain::constant(0.1), scope), Domain::constant(0.2), scope);
  EXPECT_EQ(fixed_difference(combine(NodeKind::Sub, sum, combine(NodeKind::Add, s, Domain::constant(0.3), scope), scope)), 0.0);
  EXPECT_FALSE(fixed_difference(combine(NodeKind::Sub, s, one, scope)));
  // A min or max of a number that moves is a new symbol: the sides no longer cancel.
  const Domain capped = combine(NodeKind::Min, s, Domain::constant(0.05), scope);
  EXPECT_FALSE(fixed_difference(combine(NodeKind::Sub, capped, s, scope)));
  EXPECT_EQ(combine(NodeKind::Min, Domain::constant(0.05), Domain::constant(0.04), scope).known(), 0.04);
}

}  // namespace corvane
