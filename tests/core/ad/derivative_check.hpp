// One check of AD derivatives for every test: a formula written once over Scalar is run in
// plain doubles and in Dual; its value must agree, the sweep's adjoints must match central
// finite differences of the plain version, and, with two directions carried in the forward
// parts, d1, d2 and d12 of the result and of the adjoints must match the gradient and the
// finite-difference Hessian.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ad/scalar.hpp"

namespace corvane::testing {

using PlainFormula = double (*)(const std::vector<double>&);
using DualFormula = Dual (*)(const std::vector<Dual>&);

struct Formula {
  std::string name;
  PlainFormula plain;
  DualFormula dual;
  std::vector<double> at;
};

// A formula from one generic lambda, e.g. make_formula("a*b", []<class T>(const std::vector<T>& x) -> T { ... }, {1, 2}).
template <class F>
Formula make_formula(std::string name, F f, std::vector<double> at) {
  return {std::move(name), static_cast<PlainFormula>(f), static_cast<DualFormula>(f), std::move(at)};
}

inline void expect_close(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual, expected, tolerance * std::max(1.0, std::abs(expected))) << what;
}

inline std::vector<double> shifted(std::vector<double> x, std::size_t i, double by) {
  x[i] += by;
  return x;
}

inline double finite_difference(const Formula& f, std::size_t i) {
  const double h = 1e-6 * std::max(1.0, std::abs(f.at[i]));
  return (f.plain(shifted(f.at, i, h)) - f.plain(shifted(f.at, i, -h))) / (2.0 * h);
}

inline double finite_difference(const Formula& f, std::size_t i, std::size_t j) {
  const double hi = 1e-4 * std::max(1.0, std::abs(f.at[i]));
  const double hj = 1e-4 * std::max(1.0, std::abs(f.at[j]));
  auto at = [&](double si, double sj) { return f.plain(shifted(shifted(f.at, i, si * hi), j, sj * hj)); };
  return (at(1, 1) - at(1, -1) - at(-1, 1) + at(-1, -1)) / (4.0 * hi * hj);
}

// Records the formula from an empty tape and sweeps from its result; input k carries the
// forward parts (x_k, [k == i], [k == j], 0), no directions when i or j is past the end.
inline Dual record_and_sweep(const Formula& f, std::size_t i, std::size_t j, std::vector<Dual>& inputs) {
  Tape::start_recording();
  inputs.clear();
  for (std::size_t k = 0; k < f.at.size(); ++k) {
    inputs.emplace_back(make_fwd2(f.at[k], k == i ? 1.0 : 0.0, k == j ? 1.0 : 0.0, 0.0));
  }
  Tape::set_mark();
  Dual result = f.dual(inputs);
  result.backward_to_mark();
  Tape::propagate_mark_to_start();
  Tape::stop_recording();
  return result;
}

inline void check_derivatives(const Formula& f, double first_order_tolerance = 1e-7,
                              double second_order_tolerance = 1e-5) {
  SCOPED_TRACE(f.name);
  const std::size_t n = f.at.size();
  std::vector<Dual> inputs;
  const Dual result = record_and_sweep(f, n, n, inputs);
  expect_close(result.value(), f.plain(f.at), 1e-14, "value");
  std::vector<double> gradient(n);
  std::vector<double> adjoint_values(n);
  for (std::size_t k = 0; k < n; ++k) {
    gradient[k] = finite_difference(f, k);
    adjoint_values[k] = v_part(inputs[k].adjoint());
    expect_close(adjoint_values[k], gradient[k], first_order_tolerance, "adjoint of input " + std::to_string(k));
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i; j < n; ++j) {
      const std::string pair = " along inputs " + std::to_string(i) + ", " + std::to_string(j);
      const Dual r = record_and_sweep(f, i, j, inputs);
      // Without directions values and partials are computed on value parts alone; the
      // directions must not move a value part by a single bit.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(r.value()), std::bit_cast<std::uint64_t>(result.value())) << "value" + pair;
      for (std::size_t k = 0; k < n; ++k) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v_part(inputs[k].adjoint())), std::bit_cast<std::uint64_t>(adjoint_values[k]))
            << "adjoint of input " + std::to_string(k) + pair;
      }
      expect_close(d1_part(r.nested()), gradient[i], first_order_tolerance, "d1" + pair);
      expect_close(d2_part(r.nested()), gradient[j], first_order_tolerance, "d2" + pair);
      expect_close(d12_part(r.nested()), finite_difference(f, i, j), second_order_tolerance, "d12" + pair);
      for (std::size_t k = 0; k < n; ++k) {
        const Fwd2 adjoint = inputs[k].adjoint();
        expect_close(d1_part(adjoint), finite_difference(f, k, i), second_order_tolerance,
                     "adjoint d1 of input " + std::to_string(k) + pair);
        expect_close(d2_part(adjoint), finite_difference(f, k, j), second_order_tolerance,
                     "adjoint d2 of input " + std::to_string(k) + pair);
      }
    }
  }
  Tape::rewind_to_init();
}

}  // namespace corvane::testing
