// VectorNewton: a damped Newton solver for a square system of equations whose unknowns
// must stay positive (pillar discount factors). Each step solves J d = r and tries the
// step lengths 1, 1/2, ..., 1/2048 until the largest absolute residual does not grow.
//
//   const auto solution = VectorNewton(objective).solve(std::vector<double>(pillars, 0.99));
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "math/solvers/solver_traits.hpp"

namespace corvane {

class VectorNewton {
 public:
  static constexpr double kTolerance = 1e-12;        // on the largest absolute residual, strict
  static constexpr std::int64_t kMaxIterations = 200;  // Newton steps
  static constexpr int kMaxStepHalvings = 12;          // step lengths 1 ... 1/2048

  // The objective is borrowed: it must outlive the solver.
  explicit VectorNewton(const JacobianFunc& objective) : objective_(&objective) {}

  // Returns the root with the Jacobian there. Throws CvError::Solver when the residual or
  // Jacobian has the wrong size, the Jacobian is singular or not finite, no step length
  // improves the residual, or the iteration limit ends the search short of the tolerance;
  // errors of the objective pass through unchanged.
  OptimizerSolution<std::vector<double>> solve(std::span<const double> start) const;
  // The same; where the search itself stops short (a singular Jacobian, no step length
  // improving the residual, the iteration limit), `reached` receives the last point it
  // accepted before the error is thrown, so that a caller can say which equations stand out
  // there. Other errors leave it as it was.
  OptimizerSolution<std::vector<double>> solve(std::span<const double> start, std::vector<double>* reached) const;

 private:
  const JacobianFunc* objective_;
};

}  // namespace corvane
