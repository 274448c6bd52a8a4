// The operations of AD expressions and their partials. Each functor gives its value in
// nested numbers and in plain ones, and fills the pair slots of its operands' leaves with
// their partials, each multiplied by the weight: the product of the local partials on the
// path from the root (ad/expr_nodes.hpp).
//
//   MulOp::plain(2.0, 3.0);  // 6; the partials are 3 for the left operand, 2 for the right
#pragma once

#include <cmath>

#include "ad/constant.hpp"
#include "ad/expr_traits.hpp"
#include "ad/forward.hpp"

namespace corvane {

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

// The value an operand contributes: a plain number for Const, the nested value otherwise
// (a reference for a Dual, a copy for an expression, which may not hold one).
inline double operand_value(const Const& c) { return c.value(); }
template <AdOperand T>
decltype(auto) operand_value(const T& x) {
  return x.nested();
}
// Its value part alone.
inline double plain_value(const Const& c) { return c.value(); }
template <AdOperand T>
double plain_value(const T& x) {
  return x.value();
}
// The operand in the number a partial is computed in: its value part under a plain
// weight, its value as it is otherwise.
template <class T, class W>
decltype(auto) operand_in(const T& x, const W&) {
  return operand_value(x);
}
template <class T>
double operand_in(const T& x, PlainWeight) {
  return plain_value(x);
}
inline Fwd2 to_fwd2(double c) { return make_fwd2(c); }
inline const Fwd2& to_fwd2(const Fwd2& x) { return x; }
inline double value_part(double c) { return c; }
inline double value_part(const Fwd2& x) { return v_part(x); }
// As operand_in, but a plain number outside a plain weight becomes a nested one.
template <class T, class W>
Fwd2 to_basis(const T& x, const W&) {
  return to_fwd2(operand_value(x));
}
template <class T>
double to_basis(const T& x, PlainWeight) {
  return plain_value(x);
}

// Fills the pair slots of an operand's leaves, from slot I on, under the weight w; skipped
// at compile time for operands without Dual leaves, so constants cost nothing at record
// time.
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
    push_operand_weighted<I>(l, pairs, w, operand_in(r, w));
    push_operand_weighted<I + leaf_count<L>>(r, pairs, w, operand_in(l, w));
  }
};

struct DivOp {
  static Fwd2 value(const auto& a, const auto& b) { return a / b; }
  static double plain(double a, double b) { return a / b; }
  // Partials 1/b and -a/b^2 = -r/b, both through one reciprocal of b.
  template <int I, class L, class R, class P, class W>
  static void push(const L& l, const R& r, const auto& result, P& pairs, const W& w) {
    const auto inverse = 1.0 / operand_in(r, w);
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
    const double a = plain_value(l);
    const double b = plain_value(r);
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
    const double a = plain_value(l);
    const double b = plain_value(r);
    if constexpr (leaf_count<L> > 0) l.template push_adj<I>(pairs, selected(a < b, w));
    if constexpr (leaf_count<R> > 0) r.template push_adj<I + leaf_count<L>>(pairs, selected(b < a, w));
  }
};

struct PowOp {
  static Fwd2 value(const auto& a, const auto& b) { return pow_value(to_fwd2(a), to_fwd2(b)); }
  static double plain(double a, double b) { return pow_value(a, b); }
  template <int I, class L, class R, class P, class W>
  static void push(const L& l, const R& r, const auto&, P& pairs, const W& w) {
    const auto parts = pow_parts(to_basis(l, w), to_basis(r, w));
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

}  // namespace corvane
