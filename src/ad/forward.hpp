// Fwd<T>: a forward-mode number, a value with one tangent, truncated after the first
// order. Nesting it once, Fwd<Fwd<double>> (alias Fwd2), carries (v, d1, d2, d12): the
// value, its derivatives along two directions and the mixed second derivative. Every
// value, local partial and adjoint on the AD tape is an Fwd2.
//
//   Fwd2 x = make_fwd2(2.0, 1.0, 1.0, 0.0);  Fwd2 y = x * x;  // y = (4, 4, 4, 2)
#pragma once

#include <cmath>

namespace corvane {

template <class T>
struct Fwd {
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

// x^n for a plain exponent n, through the derivatives n x^(n-1) and n (n-1) x^(n-2) of
// the value; a zero coefficient gives a zero derivative, also at x = 0.
Fwd2 pow_plain_exponent(const Fwd2& x, double n);

}  // namespace corvane
