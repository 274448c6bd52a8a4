// AD expression templates: arithmetic on Dual builds a tree of BinExpr and UnExpr values
// that carry their result already; turning the tree into a Dual records the whole formula
// as ONE tape node, with one (leaf, partial) pair per Dual leaf that is on the tape. The
// partial of a leaf is the product of the local partials on its path from the root,
// multiplied out while the node is built, so the sweep later visits one node.
//
//   Dual y = a * b + exp(c / 2.0);  // one node with three pairs: a, b, c
#pragma once

#include "ad/expr_functors.hpp"
#include "ad/expr_nodes.hpp"
#include "ad/expr_traits.hpp"

namespace corvane {

template <class L, class R>
  requires AdOperands<L, R>
auto operator+(const L& l, const R& r) {
  return make_binary<AddOp>(l, r);
}
template <class L, class R>
  requires AdOperands<L, R>
auto operator-(const L& l, const R& r) {
  return make_binary<SubOp>(l, r);
}
template <class L, class R>
  requires AdOperands<L, R>
auto operator*(const L& l, const R& r) {
  return make_binary<MulOp>(l, r);
}
template <class L, class R>
  requires AdOperands<L, R>
auto operator/(const L& l, const R& r) {
  return make_binary<DivOp>(l, r);
}
template <AdOperand A>
auto operator-(const A& a) {
  return UnExpr<NegOp, std::remove_cvref_t<A>>(a);
}

// Functions found by argument-dependent lookup, so generic code written as
// `using std::exp; exp(x)` works for double and for Dual alike.
template <AdOperand A>
auto exp(const A& a) {
  return UnExpr<ExpOp, std::remove_cvref_t<A>>(a);
}
template <AdOperand A>
auto log(const A& a) {
  return UnExpr<LogOp, std::remove_cvref_t<A>>(a);
}
template <AdOperand A>
auto sqrt(const A& a) {
  return UnExpr<SqrtOp, std::remove_cvref_t<A>>(a);
}
template <AdOperand A>
auto abs(const A& a) {
  return UnExpr<AbsOp, std::remove_cvref_t<A>>(a);
}
template <AdOperand A>
auto fabs(const A& a) {
  return UnExpr<AbsOp, std::remove_cvref_t<A>>(a);
}
template <class L, class R>
  requires AdOperands<L, R>
auto pow(const L& l, const R& r) {
  return make_binary<PowOp>(l, r);
}
template <class L, class R>
  requires AdOperands<L, R>
auto max(const L& l, const R& r) {
  return make_binary<MaxOp>(l, r);
}
template <class L, class R>
  requires AdOperands<L, R>
auto min(const L& l, const R& r) {
  return make_binary<MinOp>(l, r);
}
// Two expressions of one type would otherwise also match std::max / std::min, which pick
// an operand without the tie rule; these are more constrained and win.
template <class E>
  requires is_expression_v<E>
auto max(const E& l, const E& r) {
  return make_binary<MaxOp>(l, r);
}
template <class E>
  requires is_expression_v<E>
auto min(const E& l, const E& r) {
  return make_binary<MinOp>(l, r);
}

// Comparisons look at the value parts only.
inline double compared_value(double x) { return x; }
template <AdOperand T>
double compared_value(const T& x) {
  return x.value();
}
template <class L, class R>
  requires AdOperands<L, R>
bool operator==(const L& l, const R& r) {
  return compared_value(l) == compared_value(r);
}
template <class L, class R>
  requires AdOperands<L, R>
bool operator<(const L& l, const R& r) {
  return compared_value(l) < compared_value(r);
}
template <class L, class R>
  requires AdOperands<L, R>
bool operator<=(const L& l, const R& r) {
  return compared_value(l) <= compared_value(r);
}
template <class L, class R>
  requires AdOperands<L, R>
bool operator>(const L& l, const R& r) {
  return compared_value(l) > compared_value(r);
}
template <class L, class R>
  requires AdOperands<L, R>
bool operator>=(const L& l, const R& r) {
  return compared_value(l) >= compared_value(r);
}

}  // namespace corvane
