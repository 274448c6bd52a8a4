// AD expression templates: arithmetic on Dual builds a tree of BinExpr and UnExpr values
// that carry their result already; turning the tree into a Dual records the whole formula
// as ONE tape node, with one (leaf, partial) pair per Dual leaf that is on the tape. The
// partial of a leaf is the product of the local partials on its path from the root,
// multiplied out while the node is built, so the sweep later visits one node.
//
//   Dual y = a * b + exp(c / 2.0);  // one node with three pairs: a, b, c
#pragma once

#include <cmath>
#include <type_traits>

#include "ad/constant.hpp"
#include "ad/forward.hpp"
#include "ad/tape.hpp"

namespace corvane {

class Dual;
template <class Op, class L, class R>
class BinExpr;
template <class Op, class A>
class UnExpr;

template <class T>
inline constexpr bool is_expression_v = false;
template <class Op, class L, class R>
inline constexpr bool is_expression_v<BinExpr<Op, L, R>> = true;
template <class Op, class A>
inline constexpr bool is_expression_v<UnExpr<Op, A>> = true;

// A Dual or an expression over Duals.
template <class T>
concept AdOperand = is_expression_v<std::remove_cvref_t<T>> || std::is_same_v<std::remove_cvref_t<T>, Dual>;
template <class T>
concept PlainNumber = std::is_arithmetic_v<std::remove_cvref_t<T>>;
// Operand pairs of the AD operators: at least one side is AD, the other AD or plain.
template <class L, class R>
concept AdOperands = (AdOperand<L> && (AdOperand<R> || PlainNumber<R>)) || (PlainNumber<L> && AdOperand<R>);

// Number of Dual leaves of an operand, known at compile time.
template <class T>
inline constexpr int leaf_count = 0;
template <>
inline constexpr int leaf_count<Dual> = 1;
template <class Op, class L, class R>
inline constexpr int leaf_count<BinExpr<Op, L, R>> = leaf_count<L> + leaf_count<R>;
template <class Op, class A>
inline constexpr int leaf_count<UnExpr<Op, A>> = leaf_count<A>;

// The product of local partials from the root down to an operand. At the root it is one
// (UnitWeight); below a plain constant it is a plain number; otherwise a nested number. A
// plain weight has no forward parts, so multiplying by it is a scaling without the cross
// terms of a nested product, and the root's partials are stored as computed.
struct UnitWeight {};
inline Fwd2 as_weight(UnitWeight) { return make_fwd2(1.0); }
inline Fwd2 as_weight(double w) { return make_fwd2(w); }
inline const Fwd2& as_weight(const Fwd2& w) { return w; }
inline Fwd2 weigh(UnitWeight, const Fwd2& partial) { return partial; }
inline double weigh(UnitWeight, double partial) { return partial; }
inline Fwd2 weigh(double w, const Fwd2& partial) { return partial * w; }
inline double weigh(double w, double partial) { return w * partial; }
inline Fwd2 weigh(const Fwd2& w, const Fwd2& partial) { return w * partial; }
inline Fwd2 weigh(const Fwd2& w, double partial) { return w * partial; }
inline double negated(UnitWeight) { return -1.0; }
inline double negated(double w) { return -w; }
inline Fwd2 negated(const Fwd2& w) { return -w; }

// The value an operand contributes: a plain number for Const, the nested value otherwise.
inline double operand_value(const Const& c) { return c.value(); }
template <AdOperand T>
const Fwd2& operand_value(const T& x) {
  return x.nested();
}
inline Fwd2 to_fwd2(double c) { return make_fwd2(c); }
inline const Fwd2& to_fwd2(const Fwd2& x) { return x; }
inline double value_part(double c) { return c; }
inline double value_part(const Fwd2& x) { return v_part(x); }

// Adds the pairs of an operand's leaves under the weight w; skipped at compile time for
// operands without Dual leaves, so constants cost nothing at record time.
template <class T, class W>
void push_operand(const T& operand, NodeWriter& node, const W& w) {
  if constexpr (leaf_count<T> > 0) operand.push_adj(node, w);
}
template <class T, class W>
void push_operand_weighted(const T& operand, NodeWriter& node, const W& w, const auto& partial) {
  if constexpr (leaf_count<T> > 0) operand.push_adj(node, weigh(w, partial));
}

// a^b. For a > 0 (and NaN) it is exp(b ln a). exp(b ln a) is NaN for every negative base,
// so there pow(a, b) is used with the partial b a^(b-1) in a and 0 in b, which is exact
// for an integral b and at a = 0 (where a^b does not move with b); a negative base with a
// non-integral b stays NaN in value and partials, as in plain pow.
struct PowParts {
  Fwd2 value;
  Fwd2 partial_base;
  Fwd2 partial_exponent;
};
PowParts pow_parts(const Fwd2& a, const Fwd2& b);
Fwd2 pow_value(const Fwd2& a, const Fwd2& b);

struct AddOp {
  static Fwd2 value(const auto& a, const auto& b) { return a + b; }
  template <class L, class R, class W>
  static void push(const L& l, const R& r, const Fwd2&, NodeWriter& node, const W& w) {
    push_operand(l, node, w);
    push_operand(r, node, w);
  }
};

struct SubOp {
  static Fwd2 value(const auto& a, const auto& b) { return a - b; }
  template <class L, class R, class W>
  static void push(const L& l, const R& r, const Fwd2&, NodeWriter& node, const W& w) {
    push_operand(l, node, w);
    if constexpr (leaf_count<R> > 0) r.push_adj(node, negated(w));
  }
};

struct MulOp {
  static Fwd2 value(const auto& a, const auto& b) { return a * b; }
  template <class L, class R, class W>
  static void push(const L& l, const R& r, const Fwd2&, NodeWriter& node, const W& w) {
    push_operand_weighted(l, node, w, operand_value(r));
    push_operand_weighted(r, node, w, operand_value(l));
  }
};

struct DivOp {
  static Fwd2 value(const auto& a, const auto& b) { return a / b; }
  // Partials 1/b and -a/b^2 = -r/b, both through one reciprocal of b.
  template <class L, class R, class W>
  static void push(const L& l, const R& r, const Fwd2& result, NodeWriter& node, const W& w) {
    const auto inverse = 1.0 / operand_value(r);
    push_operand_weighted(l, node, w, inverse);
    if constexpr (leaf_count<R> > 0) r.push_adj(node, weigh(w, -(result * inverse)));
  }
};

// At a tie of the value parts the left operand is the result and both partials are 0, so
// neither side is credited with a move that only one of them could make; a NaN picks b.
struct MaxOp {
  static Fwd2 value(const auto& a, const auto& b) {
    return value_part(a) >= value_part(b) ? to_fwd2(a) : to_fwd2(b);
  }
  template <class L, class R, class W>
  static void push(const L& l, const R& r, const Fwd2&, NodeWriter& node, const W& w) {
    const double a = value_part(operand_value(l));
    const double b = value_part(operand_value(r));
    if constexpr (leaf_count<L> > 0) l.push_adj(node, b < a ? as_weight(w) : Fwd2{});
    if constexpr (leaf_count<R> > 0) r.push_adj(node, a < b ? as_weight(w) : Fwd2{});
  }
};

struct MinOp {
  static Fwd2 value(const auto& a, const auto& b) {
    return value_part(a) <= value_part(b) ? to_fwd2(a) : to_fwd2(b);
  }
  template <class L, class R, class W>
  static void push(const L& l, const R& r, const Fwd2&, NodeWriter& node, const W& w) {
    const double a = value_part(operand_value(l));
    const double b = value_part(operand_value(r));
    if constexpr (leaf_count<L> > 0) l.push_adj(node, a < b ? as_weight(w) : Fwd2{});
    if constexpr (leaf_count<R> > 0) r.push_adj(node, b < a ? as_weight(w) : Fwd2{});
  }
};

struct PowOp {
  static Fwd2 value(const auto& a, const auto& b) { return pow_value(to_fwd2(a), to_fwd2(b)); }
  template <class L, class R, class W>
  static void push(const L& l, const R& r, const Fwd2&, NodeWriter& node, const W& w) {
    const PowParts parts = pow_parts(to_fwd2(operand_value(l)), to_fwd2(operand_value(r)));
    push_operand_weighted(l, node, w, parts.partial_base);
    push_operand_weighted(r, node, w, parts.partial_exponent);
  }
};

struct ExpOp {
  static Fwd2 value(const Fwd2& a) { return exp(a); }
  static Fwd2 partial(const Fwd2&, const Fwd2& result) { return result; }
};

struct LogOp {
  static Fwd2 value(const Fwd2& a) { return log(a); }
  static Fwd2 partial(const Fwd2& a, const Fwd2&) { return 1.0 / a; }
};

struct SqrtOp {
  static Fwd2 value(const Fwd2& a) { return sqrt(a); }
  static Fwd2 partial(const Fwd2&, const Fwd2& result) { return 0.5 / result; }
};

// |a| flips all four parts for a negative value; the slope is +1 at zero and -1 for NaN.
struct AbsOp {
  static Fwd2 value(const Fwd2& a) { return v_part(a) < 0.0 ? -a : a; }
  static double partial(const Fwd2& a, const Fwd2&) {
    return v_part(a) < 0.0 || std::isnan(v_part(a)) ? -1.0 : 1.0;
  }
};

struct NegOp {
  static Fwd2 value(const Fwd2& a) { return -a; }
  static double partial(const Fwd2&, const Fwd2&) { return -1.0; }
};

template <class Op, class L, class R>
class BinExpr {
 public:
  BinExpr(const L& l, const R& r) : value_(Op::value(operand_value(l), operand_value(r))), left_(l), right_(r) {}

  const Fwd2& nested() const { return value_; }
  double value() const { return v_part(value_); }

  template <class W>
  void push_adj(NodeWriter& node, const W& w) const {
    Op::push(left_, right_, value_, node, w);
  }

 private:
  Fwd2 value_;
  L left_;
  R right_;
};

template <class Op, class A>
class UnExpr {
 public:
  explicit UnExpr(const A& a) : value_(Op::value(a.nested())), operand_(a) {}

  const Fwd2& nested() const { return value_; }
  double value() const { return v_part(value_); }

  template <class W>
  void push_adj(NodeWriter& node, const W& w) const {
    operand_.push_adj(node, weigh(w, Op::partial(operand_.nested(), value_)));
  }

 private:
  Fwd2 value_;
  A operand_;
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
