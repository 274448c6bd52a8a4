// The nodes of AD expressions: a BinExpr or UnExpr holds its operands and the value part of
// its result, computed when the node is built; the functor it is instantiated with gives
// the value and the partials (ad/expr_functors.hpp). Plain numbers enter as Const operands.
//
//   BinExpr<MulOp, Dual, Const> e = make_binary<MulOp>(a, 2.0);  // e.value() == 2 a
#pragma once

#include <type_traits>

#include "ad/constant.hpp"
#include "ad/expr_functors.hpp"
#include "ad/expr_leaves.hpp"
#include "ad/expr_traits.hpp"
#include "ad/forward.hpp"

namespace corvane {

// How an operand is held: a Dual by reference, since copying its nested value and node
// into every expression costs more than the operation; a sub-expression by value, since
// it is a temporary of the same full expression. An expression must therefore not outlive
// the numbers it reads (assign it to a Dual, never to auto).
template <class T>
using held_t = std::conditional_t<std::is_same_v<T, Dual>, const Dual&, T>;

// Whether an operand has forward parts: read from a Dual's bits, found among the leaves of
// an expression; a Const has none.
template <class T>
bool has_forward_leaf(const T& operand) {
  if constexpr (std::is_same_v<T, Dual>) {
    return operand.has_forward_parts_now();
  } else if constexpr (std::is_same_v<T, Const>) {
    return false;
  } else {
    return operand.has_forward_leaf();
  }
}

// An expression computes the value part of its result when built, and nothing else: the
// value part is all that nearly every expression needs, and whether an operand carries
// forward parts is asked once per recorded expression (directed()), not once per
// operation, which keeps each result in one register. The nested value of an expression
// with a directed leaf is computed from its operands when asked for (the directed path,
// taken only after some number with forward parts has been made); its value part is
// the value part computed here, bit for bit, since each functor computes both alike.
template <class Op, class L, class R>
class BinExpr {
 public:
  BinExpr(const L& l, const R& r) : value_(Op::plain(plain_value(l), plain_value(r))), left_(l), right_(r) {}

  Fwd2 nested() const {
    if (!has_forward_leaf()) return make_fwd2(value_);
    return Op::value(operand_value(left_), operand_value(right_));
  }
  double value() const { return value_; }
  bool directed() const {
    return __builtin_expect(detail::directions_made.load(std::memory_order_relaxed), false) && has_forward_leaf();
  }
  bool has_forward_leaf() const {
    return corvane::has_forward_leaf<L>(left_) || corvane::has_forward_leaf<R>(right_);
  }
  auto leaves() const { return std::tuple_cat(expression_leaves<L>(left_), expression_leaves<R>(right_)); }
  template <std::size_t I, class Tuple>
  static BinExpr rebuild(const Tuple& leaves) {
    return BinExpr(rebuild_expression<L, I>(leaves), rebuild_expression<R, I + leaf_slots<L>>(leaves));
  }

  // Fills the pair slots of this expression's leaves, from slot I on, under the weight w.
  template <int I, class P, class W>
  void push_adj(P& pairs, const W& w) const {
    Op::template push<I>(left_, right_, result_in(w), pairs, w);
  }

 private:
  double result_in(PlainWeight) const { return value_; }
  template <class W>
  Fwd2 result_in(const W&) const {
    return nested();
  }

  double value_;
  held_t<L> left_;
  held_t<R> right_;
};

template <class Op, class A>
class UnExpr {
 public:
  explicit UnExpr(const A& a) : value_(Op::plain(a.value())), operand_(a) {}

  Fwd2 nested() const {
    if (!has_forward_leaf()) return make_fwd2(value_);
    return Op::value(operand_.nested());
  }
  double value() const { return value_; }
  bool directed() const {
    return __builtin_expect(detail::directions_made.load(std::memory_order_relaxed), false) && has_forward_leaf();
  }
  bool has_forward_leaf() const { return corvane::has_forward_leaf<A>(operand_); }
  auto leaves() const { return expression_leaves<A>(operand_); }
  template <std::size_t I, class Tuple>
  static UnExpr rebuild(const Tuple& leaves) {
    return UnExpr(rebuild_expression<A, I>(leaves));
  }

  template <int I, class P, class W>
  void push_adj(P& pairs, const W& w) const {
    operand_.template push_adj<I>(pairs, weigh(w, Op::partial(operand_in(operand_, w), result_in(w))));
  }

 private:
  double result_in(PlainWeight) const { return value_; }
  template <class W>
  Fwd2 result_in(const W&) const {
    return nested();
  }

  double value_;
  held_t<A> operand_;
};

// How an operator argument is held inside an expression: plain numbers become Const.
template <class T>
using operand_t = std::conditional_t<PlainNumber<T>, Const, std::remove_cvref_t<T>>;

template <class T>
decltype(auto) as_operand(const T& x) {
  if constexpr (PlainNumber<T>) {
    return Const(static_cast<double>(x));
  } else {
    return (x);
  }
}

template <class Op, class L, class R>
BinExpr<Op, operand_t<L>, operand_t<R>> make_binary(const L& l, const R& r) {
  return BinExpr<Op, operand_t<L>, operand_t<R>>(as_operand(l), as_operand(r));
}

}  // namespace corvane
