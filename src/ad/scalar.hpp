// Scalar: the number types of corvane's generic numeric code, exactly double and Dual.
// Code written once over Scalar runs in plain doubles (calibration, bootstrapping) and in
// Dual (pricing with sensitivities); value(x) gives the plain number of either.
//
//   template <Scalar T> T discount(const T& rate, double t) { using std::exp; return exp(-rate * t); }
//
// Both types offer construction from a plain number, + - * / and their assigning forms
// (also with plain numbers), comparisons, and exp, log, sqrt, pow, max, min, abs, fabs
// found by argument-dependent lookup (write `using std::exp; exp(x)`). For Dual the
// result of an operator is an expression: assign it to T (not auto) to record it once.
// T(0.0) is a new tape leaf for Dual while recording; constant_of<T>(0.0) never is, nor
// are plain numbers written straight into a formula (x * 0.5 + 1.0).
#pragma once

#include <cmath>
#include <concepts>

#include "ad/dual.hpp"

namespace corvane {

template <class T>
concept Scalar = std::same_as<T, double> || std::same_as<T, Dual>;

constexpr double value(double x) { return x; }
inline double value(const Dual& x) { return x.value(); }
template <class E>
  requires is_expression_v<E>
double value(const E& x) {
  return x.value();
}

// A plain number as T, never a tape leaf (a running sum's start, a bound of a max).
template <Scalar T>
T constant_of(double x) {
  if constexpr (std::same_as<T, Dual>) {
    return Dual::constant(x);
  } else {
    return x;
  }
}

// a b + c: one rounding on plain numbers (std::fma), so code written over Scalar keeps the
// bits of plain code that fuses; over Dual the expression recorded as one node.
template <class A, class B, class C>
auto fused_multiply_add(const A& a, const B& b, const C& c) {
  if constexpr (std::same_as<A, double> && std::same_as<B, double> && std::same_as<C, double>) {
    return std::fma(a, b, c);
  } else {
    return Dual(a * b + c);
  }
}

}  // namespace corvane
