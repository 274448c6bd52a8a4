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
//
// When no operand of an expression carries forward parts (no direction reached it, the
// case of every first-order sensitivity), those parts are zero throughout, so values and
// partials are computed on value parts alone under a PlainWeight: the same value parts,
// bit for bit, at a fraction of the nested arithmetic.
struct UnitWeight {};
struct PlainWeight {
  double value;
};
template <class W>
inline constexpr bool is_plain_weight_v = std::is_same_v<W, PlainWeight>;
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
inline double as_weight(PlainWeight w) { return w.value; }
inline PlainWeight weigh(PlainWeight w, double partial) { return {w.value * partial}; }
inline PlainWeight negated(PlainWeight w) { return {-w.value}; }
// The weight passed to an operand that max or min selects (chosen) or not.
template <class W>
Fwd2 selected(bool chosen, const W& w) {
  return chosen ? as_weight(w) : Fwd2{};
}
inline PlainWeight selected(bool chosen, PlainWeight w) { return {chosen ? w.value : 0.0}; }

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
// The number a partial is computed in: the value part alone under a plain weight, the
// value as it is otherwise.
template <class W>
const Fwd2& in_basis(const Fwd2& x, const W&) {
  return x;
}
inline double in_basis(const Fwd2& x, PlainWeight) { return v_part(x); }
template <class W>
double in_basis(double x, const W&) {
  return x;
}

// As in_basis, but a plain number outside a plain weight becomes a nested one.
template <class W>
Fwd2 to_basis(const auto& x, const W&) {
  return to_fwd2(x);
}
inline double to_basis(const auto& x, PlainWeight) { return value_part(x); }

// Whether an operand may carry non-zero forward parts; a plain number never does.
inline constexpr bool is_directed(const Const&) { return false; }
template <AdOperand T>
bool is_directed(const T& x) {
  return x.directed();
}

// Adds the pairs of an operand's leaves under the weight w; skipped at compile time for
// operands without Dual leaves, so constants cost nothing at record time.
template <int I, class T, class P, class W>
void push_operand(const T& operand, P& pairs, const W& w) {
  if constexpr (leaf_count<T> > 0) operand.template push_adj<I>(pairs, w);
}
template <int I, class T, class P, class W>
void push_operand_weighted(const T& operand, P& pairs, const W& w, const auto& partial) {
  if constexpr (leaf_count<T> > 0) operand.template push_adj<I>(pairs, weigh(w, partial));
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
// The value parts of the above, for operands without forward parts.
struct PlainPowParts {
  double value;
  double partial_base;
  double partial_exponent;
};
PlainPowParts pow_parts(double a, double b);
double pow_value(double a, double b);

struct AddOp {
  static Fwd2 value(const auto& a, const auto& b) { return a + b; }
  static double plain(double a, double b) { return a + b; }
  template <int I, class L, class R, class P, class W>
  static void push(const L& l, const R& r, const auto&, P& pairs, const W& w) {
    push_operand<I>(l, pairs, w);
    push_operand<I + leaf_count<L>>(r, pairs, w);
  }
};

struct SubOp {
  static Fwd2 value(const auto& a, const auto& b) { return a - b; }
  static double plain(double a, double b) { return a - b; }
  template <int I, class L, class R, class P, class W>
  static void push(const L& l, const R& r, const auto&, P& pairs, const W& w) {
    push_operand<I>(l, pairs, w);
    if constexpr (leaf_count<R> > 0) r.template push_adj<I + leaf_count<L>>(pairs, negated(w));
  }
};

struct MulOp {
  static Fwd2 value(const auto& a, const auto& b) { return a * b; }
  static double plain(double a, double b) { return a * b; }
  template <int I, class L, class R, class P, class W>
  static void push(const L& l, const R& r, const auto&, P& pairs, const W& w) {
    push_operand_weighted<I>(l, pairs, w, in_basis(operand_value(r), w));
    push_operand_weighted<I + leaf_count<L>>(r, pairs, w, in_basis(operand_value(l), w));
  }
};

struct DivOp {
  static Fwd2 value(const auto& a, const auto& b) { return a / b; }
  static double plain(double a, double b) { return a / b; }
  // Partials 1/b and -a/b^2 = -r/b, both through one reciprocal of b.
  template <int I, class L, class R, class P, class W>
  static void push(const L& l, const R& r, const auto& result, P& pairs, const W& w) {
    const auto inverse = 1.0 / in_basis(operand_value(r), w);
    push_operand_weighted<I>(l, pairs, w, inverse);
    if constexpr (leaf_count<R> > 0) r.template push_adj<I + leaf_count<L>>(pairs, weigh(w, -(result * inverse)));
  }
};

// At a tie of the value parts the left operand is the result and both partials are 0, so
// neither side is credited with a move that only one of them could make; a NaN picks b.
struct MaxOp {
  static Fwd2 value(const auto& a, const auto& b) {
    return value_part(a) >= value_part(b) ? to_fwd2(a) : to_fwd2(b);
  }
  static double plain(double a, double b) { return a >= b ? a : b; }
  template <int I, class L, class R, class P, class W>
  static void push(const L& l, const R& r, const auto&, P& pairs, const W& w) {
    const double a = value_part(operand_value(l));
    const double b = value_part(operand_value(r));
    if constexpr (leaf_count<L> > 0) l.template push_adj<I>(pairs, selected(b < a, w));
    if constexpr (leaf_count<R> > 0) r.template push_adj<I + leaf_count<L>>(pairs, selected(a < b, w));
  }
};

struct MinOp {
  static Fwd2 value(const auto& a, const auto& b) {
    return value_part(a) <= value_part(b) ? to_fwd2(a) : to_fwd2(b);
  }
  static double plain(double a, double b) { return a <= b ? a : b; }
  template <int I, class L, class R, class P, class W>
  static void push(const L& l, const R& r, const auto&, P& pairs, const W& w) {
    const double a = value_part(operand_value(l));
    const double b = value_part(operand_value(r));
    if constexpr (leaf_count<L> > 0) l.template push_adj<I>(pairs, selected(a < b, w));
    if constexpr (leaf_count<R> > 0) r.template push_adj<I + leaf_count<L>>(pairs, selected(b < a, w));
  }
};

struct PowOp {
  static Fwd2 value(const auto& a, const auto& b) { return pow_value(to_fwd2(a), to_fwd2(b)); }
  static double plain(double a, double b) { return pow_value(a, b); }
  template <int I, class L, class R, class P, class W>
  static void push(const L& l, const R& r, const auto&, P& pairs, const W& w) {
    const auto parts = pow_parts(to_basis(operand_value(l), w), to_basis(operand_value(r), w));
    push_operand_weighted<I>(l, pairs, w, parts.partial_base);
    push_operand_weighted<I + leaf_count<L>>(r, pairs, w, parts.partial_exponent);
  }
};

// Unary partials take the operand and the result in the number of the weight's basis:
// nested numbers, or value parts alone.
struct ExpOp {
  static Fwd2 value(const Fwd2& a) { return exp(a); }
  static double plain(double a) { return std::exp(a); }
  template <class N>
  static N partial(const N&, const N& result) {
    return result;
  }
};

struct LogOp {
  static Fwd2 value(const Fwd2& a) { return log(a); }
  static double plain(double a) { return std::log(a); }
  template <class N>
  static N partial(const N& a, const N&) {
    return 1.0 / a;
  }
};

struct SqrtOp {
  static Fwd2 value(const Fwd2& a) { return sqrt(a); }
  static double plain(double a) { return std::sqrt(a); }
  template <class N>
  static N partial(const N&, const N& result) {
    return 0.5 / result;
  }
};

// |a| flips all four parts for a negative value; the slope is +1 at zero and -1 for NaN.
struct AbsOp {
  static Fwd2 value(const Fwd2& a) { return v_part(a) < 0.0 ? -a : a; }
  static double plain(double a) { return a < 0.0 ? -a : a; }
  template <class N>
  static double partial(const N& a, const N&) {
    return value_part(a) < 0.0 || std::isnan(value_part(a)) ? -1.0 : 1.0;
  }
};

struct NegOp {
  static Fwd2 value(const Fwd2& a) { return -a; }
  static double plain(double a) { return -a; }
  template <class N>
  static double partial(const N&, const N&) {
    return -1.0;
  }
};

template <class Op, class L, class R>
class BinExpr {
 public:
  BinExpr(const L& l, const R& r)
      : directed_(is_directed(l) || is_directed(r)),
        value_(directed_ ? Op::value(operand_value(l), operand_value(r))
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
  L left_;
  R right_;
};

template <class Op, class A>
class UnExpr {
 public:
  explicit UnExpr(const A& a)
      : directed_(a.directed()), value_(directed_ ? Op::value(a.nested()) : make_fwd2(Op::plain(a.value()))), operand_(a) {}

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
