// The nodes of AD expressions: a BinExpr or UnExpr holds its operands by value and its
// result, computed when the node is built; the functor it is instantiated with gives the
// value and the partials (ad/expr_functors.hpp). Plain numbers enter as Const operands.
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

template <class Op, class L, class R>
class BinExpr {
 public:
  BinExpr(const L& l, const R& r)
      : directed_(is_directed(l) || is_directed(r)),
        value_(__builtin_expect(directed_, false) ? Op::value(operand_value(l), operand_value(r))
                         : make_fwd2(Op::plain(value_part(operand_value(l)), value_part(operand_value(r))))),
        left_(l),
        right_(r) {}

  const Fwd2& nested() const { return value_; }
  double value() const { return v_part(value_); }
  bool directed() const { return directed_; }

  // Fills the pair slots of this expression's leaves, from slot I on, under the weight w.
  template <int I, class P, class W>
  void push_adj(P& pairs, const W& w) const {
    Op::template push<I>(left_, right_, in_basis(value_, w), pairs, w);
  }

 private:
  bool directed_;
  Fwd2 value_;
  held_t<L> left_;
  held_t<R> right_;
};

template <class Op, class A>
class UnExpr {
 public:
  explicit UnExpr(const A& a)
      : directed_(a.directed()), value_(__builtin_expect(directed_, false) ? Op::value(a.nested()) : make_fwd2(Op::plain(a.value()))), operand_(a) {}

  const Fwd2& nested() const { return value_; }
  double value() const { return v_part(value_); }
  bool directed() const { return directed_; }

  template <int I, class P, class W>
  void push_adj(P& pairs, const W& w) const {
    operand_.template push_adj<I>(pairs, weigh(w, Op::partial(in_basis(operand_.nested(), w), in_basis(value_, w))));
  }

 private:
  bool directed_;
  Fwd2 value_;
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
