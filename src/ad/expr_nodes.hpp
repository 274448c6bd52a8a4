// The nodes of AD expressions: a BinExpr or UnExpr holds its operands and the value part of
// its result, computed when the node is built; the functor it is instantiated with gives
// the value and the partials (ad/expr_functors.hpp). Plain numbers enter as Const operands.
//
//   BinExpr<MulOp, Dual, Const> e = make_binary<MulOp>(a, 2.0);  // e.value() == 2 a
#pragma once

#include <type_traits>

#include "ad/constant.hpp"
#include "ad/expr_functors.hpp"
#include "ad/expr_traits.hpp"
#include "ad/forward.hpp"

namespace corvane {

// How an operand is held: a Dual by reference, since copying its nested value and node
// into every expression costs more than the operation; a sub-expression by value, since
// it is a temporary of the same full expression. An expression must therefore not outlive
// the numbers it reads (assign it to a Dual, never to auto).
template <class T>
using held_t = std::conditional_t<std::is_same_v<T, Dual>, const Dual&, T>;

// Whether an operand may carry forward parts, given that some number in the process has
// any: read from a Dual's bits, and kept by an expression.
template <class T>
bool may_have_forward_parts(const T& operand) {
  if constexpr (std::is_same_v<T, Dual>) {
    return operand.has_forward_parts_now();
  } else if constexpr (std::is_same_v<T, Const>) {
    return false;
  } else {
    return operand.directed();
  }
}

// Whether an expression over these operands is directed. directions_made is read once per
// node with a Dual operand: an expression operand has read it already.
template <class... T>
bool directed_over(const T&... operands) {
  if constexpr ((std::is_same_v<T, Dual> || ...)) {
    return __builtin_expect(detail::directions_made.load(std::memory_order_relaxed), false) &&
           (may_have_forward_parts(operands) || ...);
  } else {
    return (may_have_forward_parts(operands) || ...);
  }
}

// An expression keeps its value part always and its nested value only when an operand is
// directed: the value part alone is what nearly every expression needs, and keeping the
// forward parts out of it lets the compiler hold each result in one register.
template <class Op, class L, class R>
class BinExpr {
 public:
  BinExpr(const L& l, const R& r) : directed_(directed_over(l, r)), left_(l), right_(r) {
    if (directed_) [[unlikely]] {
      nested_ = Op::value(operand_value(l), operand_value(r));
      value_ = v_part(nested_);
    } else {
      value_ = Op::plain(plain_value(l), plain_value(r));
    }
  }

  Fwd2 nested() const { return directed_ ? nested_ : make_fwd2(value_); }
  double value() const { return value_; }
  bool directed() const { return directed_; }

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

  bool directed_;
  double value_;
  Fwd2 nested_;  // set only when directed_
  held_t<L> left_;
  held_t<R> right_;
};

template <class Op, class A>
class UnExpr {
 public:
  explicit UnExpr(const A& a) : directed_(directed_over(a)), operand_(a) {
    if (directed_) [[unlikely]] {
      nested_ = Op::value(a.nested());
      value_ = v_part(nested_);
    } else {
      value_ = Op::plain(a.value());
    }
  }

  Fwd2 nested() const { return directed_ ? nested_ : make_fwd2(value_); }
  double value() const { return value_; }
  bool directed() const { return directed_; }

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

  bool directed_;
  double value_;
  Fwd2 nested_;  // set only when directed_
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
