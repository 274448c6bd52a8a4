// What the solvers see of an objective, and what a successful solve returns. An
// objective is a small class deriving from ContFunc (scalar or vector residuals) or
// JacobianFunc (vector residuals with their Jacobian); any CvError it throws ends the
// solve unchanged.
//
//   struct Shifted final : ContFunc<double> { double call(double x) const override { return x - 1; } };
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace corvane {

// Jacobians and other small dense matrices are lists of rows.
using Matrix = std::vector<std::vector<double>>;

template <class Argument, class Result = Argument>
class ContFunc {
 public:
  virtual ~ContFunc() = default;
  virtual Result call(Argument x) const = 0;
};

// Row i of the Jacobian holds the derivatives of residual i with respect to every unknown.
class JacobianFunc : public ContFunc<std::span<const double>, std::vector<double>> {
 public:
  virtual Matrix jacobian(std::span<const double> x) const = 0;
};

template <class Solution>
struct OptimizerSolution {
  Solution solution;
  // Bisection: the signed objective value at the solution; Newton: the largest absolute residual.
  double residual = 0.0;
  std::optional<Matrix> jacobian;  // the Jacobian at the solution (Newton only)
  bool max_iterations_reached = false;
};

}  // namespace corvane
