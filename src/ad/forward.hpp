// Fwd<T>: a forward-mode number, a value with one tangent, truncated after the first
// order. Nesting it once, Fwd<Fwd<double>> (alias Fwd2), carries (v, d1, d2, d12): the
// value, its derivatives along two directions and the mixed second derivative. Every
// value, local partial and adjoint on the AD tape is an Fwd2.
//
//   Fwd2 x = make_fwd2(2.0, 1.0, 1.0, 0.0);  Fwd2 y = x * x;  // y = (4, 4, 4, 2)
#pragma once

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

namespace corvane {

namespace detail {
// Set once any number with forward parts has been made, in any thread, and never cleared.
// Forward parts only enter through Dual(const Fwd2&), so while it is clear no number has
// any and no operand needs a look at their bits: the first-order case, which is nearly
// every valuation, skips that test for every operation.
inline std::atomic<bool> directions_made{false};
}  // namespace detail

template <class T>
struct Fwd {
  Fwd() = default;
  constexpr Fwd(T v, T t) : value(v), tangent(t) {}
  // Copies part by part on purpose: the parts are computed one by one, and a copy in one
  // wide move would read them back before the narrow stores have landed, which stalls
  // every chain of AD operations (about a quarter of the recording time).
  constexpr Fwd(const Fwd& other) : value(other.value), tangent(other.tangent) {}
  constexpr Fwd& operator=(const Fwd& other) {
    value = other.value;
    tangent = other.tangent;
    return *this;
  }

  T value;
  T tangent;
};

using Fwd2 = Fwd<Fwd<double>>;

// Fwd2 parts: v is the value of the value, d1 its tangent, d2 the value of the tangent,
// d12 the tangent of the tangent.
constexpr Fwd2 make_fwd2(double v, double d1 = 0.0, double d2 = 0.0, double d12 = 0.0) {
  return {{v, d1}, {d2, d12}};
}
constexpr double v_part(const Fwd2& x) { return x.value.value; }
constexpr double d1_part(const Fwd2& x) { return x.value.tangent; }
constexpr double d2_part(const Fwd2& x) { return x.tangent.value; }
constexpr double d12_part(const Fwd2& x) { return x.tangent.tangent; }
// Whether any of d1, d2, d12 is other than +0 or -0 (NaN counts as a forward part).
inline bool has_forward_parts(const Fwd2& x) {
  const std::uint64_t forward = std::bit_cast<std::uint64_t>(d1_part(x)) | std::bit_cast<std::uint64_t>(d2_part(x)) |
                                std::bit_cast<std::uint64_t>(d12_part(x));
  return (forward << 1) != 0;
}

template <class T>
constexpr Fwd<T> operator+(const Fwd<T>& a, const Fwd<T>& b) {
  return {a.value + b.value, a.tangent + b.tangent};
}
template <class T>
constexpr Fwd<T> operator-(const Fwd<T>& a, const Fwd<T>& b) {
  return {a.value - b.value, a.tangent - b.tangent};
}
template <class T>
constexpr Fwd<T> operator-(const Fwd<T>& a) {
  return {-a.value, -a.tangent};
}
template <class T>
constexpr Fwd<T> operator*(const Fwd<T>& a, const Fwd<T>& b) {
  return {a.value * b.value, a.tangent * b.value + a.value * b.tangent};
}
template <class T>
constexpr Fwd<T> operator/(const Fwd<T>& a, const Fwd<T>& b) {
  const T q = a.value / b.value;
  return {q, (a.tangent - q * b.tangent) / b.value};
}
template <class T>
constexpr Fwd<T>& operator+=(Fwd<T>& a, const Fwd<T>& b) {
  a.value += b.value;
  a.tangent += b.tangent;
  return a;
}

// Mixed with a plain number c, which stands for the constant (c, 0, ...): the terms that
// would multiply c's zero tangents are left out.
template <class T>
constexpr Fwd<T> operator+(const Fwd<T>& a, double c) {
  return {a.value + c, a.tangent};
}
template <class T>
constexpr Fwd<T> operator+(double c, const Fwd<T>& a) {
  return {c + a.value, a.tangent};
}
template <class T>
constexpr Fwd<T> operator-(const Fwd<T>& a, double c) {
  return {a.value - c, a.tangent};
}
template <class T>
constexpr Fwd<T> operator-(double c, const Fwd<T>& a) {
  return {c - a.value, -a.tangent};
}
template <class T>
constexpr Fwd<T> operator*(const Fwd<T>& a, double c) {
  return {a.value * c, a.tangent * c};
}
template <class T>
constexpr Fwd<T> operator*(double c, const Fwd<T>& a) {
  return {c * a.value, c * a.tangent};
}
template <class T>
constexpr Fwd<T> operator/(const Fwd<T>& a, double c) {
  return {a.value / c, a.tangent / c};
}
template <class T>
constexpr Fwd<T> operator/(double c, const Fwd<T>& b) {
  const T q = c / b.value;
  return {q, -(q * b.tangent) / b.value};
}

template <class T>
Fwd<T> exp(const Fwd<T>& a) {
  using std::exp;
  const T e = exp(a.value);
  return {e, e * a.tangent};
}
template <class T>
Fwd<T> log(const Fwd<T>& a) {
  using std::log;
  return {log(a.value), a.tangent / a.value};
}
template <class T>
Fwd<T> sqrt(const Fwd<T>& a) {
  using std::sqrt;
  const T s = sqrt(a.value);
  return {s, a.tangent / (s + s)};
}

// The nested number of the tape gets its own division, reciprocal, logarithm and square
// root: the value part is computed exactly as in plain doubles, the derivative parts
// multiply by one reciprocal of the divisor instead of dividing by it again, which halves
// the divisions (the slowest instruction of the AD arithmetic) at the cost of last-bit
// differences in the derivative parts only.
inline Fwd2 operator/(const Fwd2& a, const Fwd2& b) {
  const double bv = v_part(b);
  const double inverse = 1.0 / bv;
  const double qv = v_part(a) / bv;
  const double q1 = (d1_part(a) - qv * d1_part(b)) * inverse;
  const double q2 = (d2_part(a) - qv * d2_part(b)) * inverse;
  const double q12 = (d12_part(a) - (q1 * d2_part(b) + qv * d12_part(b)) - q2 * d1_part(b)) * inverse;
  return make_fwd2(qv, q1, q2, q12);
}
inline Fwd2 operator/(double c, const Fwd2& b) {
  const double bv = v_part(b);
  const double inverse = 1.0 / bv;
  const double qv = c / bv;
  const double q1 = -(qv * d1_part(b)) * inverse;
  const double q2 = -(qv * d2_part(b)) * inverse;
  const double q12 = (-(q1 * d2_part(b) + qv * d12_part(b)) - q2 * d1_part(b)) * inverse;
  return make_fwd2(qv, q1, q2, q12);
}
inline Fwd2 log(const Fwd2& a) {
  const double av = v_part(a);
  const double inverse = 1.0 / av;
  const double l1 = d1_part(a) * inverse;
  return make_fwd2(std::log(av), l1, d2_part(a) * inverse, (d12_part(a) - l1 * d2_part(a)) * inverse);
}
inline Fwd2 sqrt(const Fwd2& a) {
  const double s = std::sqrt(v_part(a));
  const double inverse = 1.0 / (s + s);
  const double r1 = d1_part(a) * inverse;
  const double r2 = d2_part(a) * inverse;
  return make_fwd2(s, r1, r2, (d12_part(a) - 2.0 * r1 * r2) * inverse);
}

// x^n for a plain exponent n, through the derivatives n x^(n-1) and n (n-1) x^(n-2) of
// the value; a zero coefficient gives a zero derivative, also at x = 0.
Fwd2 pow_plain_exponent(const Fwd2& x, double n);

}  // namespace corvane
