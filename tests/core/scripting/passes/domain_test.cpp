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

// d = k + a min(v, 0) or k + a max(v, 0), v = sign (first - second) of the capped term.
TEST(Domain, ReadsTheShapeOfADifferenceThatCapsOrCancels) {
  using Kind = DifferenceShape::Kind;
  DomainScope scope;
  const Domain s = Domain::any(scope);
  const Domain acc = Domain::any(scope);
  const Domain c = Domain::constant(0.05);
  const Domain capped = min_max(NodeKind::Min, s, c, 7, scope);
  const auto shape_of = [&](const Domain& d) { return difference_shape(d); };
  // min(s, 0.05) - 0.05: capped at 0, what crosses is s - 0.05.
  EXPECT_EQ(shape_of(combine(NodeKind::Sub, capped, c, scope)), (DifferenceShape{Kind::Capped, 0.0, 1.0, 1.0, 7}));
  // 0.05 - min(s, 0.05) = max(0.05 - s, 0): floored at 0, the sign turned.
  EXPECT_EQ(shape_of(combine(NodeKind::Sub, c, capped, scope)), (DifferenceShape{Kind::Floored, 0.0, 1.0, -1.0, 7}));
  // min(s, 0.05) - 0.04 is capped at 0.01; min(0.05, s) - 0.05 reads the cap first.
  EXPECT_EQ(shape_of(combine(NodeKind::Sub, capped, Domain::constant(0.04), scope))->offset, 0.05 - 0.04);
  const Domain cap_first = min_max(NodeKind::Min, c, s, 8, scope);
  EXPECT_EQ(shape_of(combine(NodeKind::Sub, cap_first, c, scope)), (DifferenceShape{Kind::Capped, 0.0, 1.0, -1.0, 8}));
  // A TARN's acc + min(c, T - acc) - T, and the same with the cap scaled by a quarter.
  const Domain coupon = Domain::any(scope);
  const Domain last = min_max(NodeKind::Min, coupon, combine(NodeKind::Sub, c, acc, scope), 9, scope);
  const Domain paid = combine(NodeKind::Add, acc, last, scope);
  EXPECT_EQ(shape_of(combine(NodeKind::Sub, paid, c, scope)), (DifferenceShape{Kind::Capped, 0.0, 1.0, 1.0, 9}));
  const Domain quarter = combine(NodeKind::Mul, Domain::constant(0.25), capped, scope);
  const std::optional<DifferenceShape> scaled = shape_of(combine(NodeKind::Sub, quarter, Domain::constant(0.0125), scope));
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->offset, 0.0);
  EXPECT_EQ(scaled->scale, 0.25);
  // Sides that move alike: a constant difference. A rate alone, or a cap beside another
  // number that does not cancel, has no shape.
  EXPECT_EQ(shape_of(combine(NodeKind::Sub, combine(NodeKind::Add, s, Domain::constant(1.0), scope), s, scope)),
            (DifferenceShape{Kind::Fixed, 1.0, 1.0, 1.0, 0}));
  EXPECT_FALSE(shape_of(combine(NodeKind::Sub, s, c, scope)));
  EXPECT_FALSE(shape_of(combine(NodeKind::Sub, combine(NodeKind::Add, capped, acc, scope), c, scope)));
}

// A variable's capped number gets a symbol for its whole; where a second cap meets it, the
// older is read as that whole, so a target reached over many coupons still cancels.
TEST(Domain, AStoredCapStandsForItsWholeWhereASecondCapMeetsIt) {
  using Kind = DifferenceShape::Kind;
  DomainScope scope;
  const Domain target = Domain::constant(0.05);
  Domain acc = Domain::constant(0.0);
  for (std::size_t event = 1; event <= 60; ++event) {
    const Domain coupon = Domain::any(scope);
    const Domain last = stored(min_max(NodeKind::Min, coupon, combine(NodeKind::Sub, target, acc, scope), event, scope), scope);
    const Domain reached = combine(NodeKind::Sub, combine(NodeKind::Add, acc, last, scope), target, scope);
    ASSERT_EQ(difference_shape(reached), (DifferenceShape{Kind::Capped, 0.0, 1.0, 1.0, event})) << event;
    acc = stored(combine(NodeKind::Add, acc, last, scope), scope);
    EXPECT_LE(acc.linear.terms.size(), 2u);
  }
  // Without a whole, an expression's cap cannot stand for itself: a second cap is a new symbol.
  const Domain a = min_max(NodeKind::Min, Domain::any(scope), target, 100, scope);
  const Domain b = min_max(NodeKind::Min, Domain::any(scope), target, 101, scope);
  EXPECT_FALSE(difference_shape(combine(NodeKind::Add, a, b, scope)));
}

}  // namespace corvane
