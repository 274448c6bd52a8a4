// Bisection: a bracketing root finder for a scalar objective. The objective must change
// sign over [lower, upper]; each step halves the bracket, keeping the half with the
// sign change, until |f(midpoint)| falls below the tolerance or the steps run out.
//
//   const auto root = Bisection(1e-12, 20.0, 1e-12, 200).solve(hazard_objective).solution;
#pragma once

#include <cstdint>

#include "math/solvers/solver_traits.hpp"

namespace corvane {

class Bisection {
 public:
  // max_iterations <= 0 takes no halving step: the midpoint of the bracket is returned.
  Bisection(double lower, double upper, double tolerance, std::int64_t max_iterations);

  // Throws CvError::Solver when the objective has no sign change over the bracket or is
  // not a number at a trial point; errors of the objective pass through unchanged.
  OptimizerSolution<double> solve(const ContFunc<double>& objective) const;

  double lower() const { return lower_; }
  double upper() const { return upper_; }
  double tolerance() const { return tolerance_; }
  std::int64_t max_iterations() const { return max_iterations_; }

 private:
  double lower_;
  double upper_;
  double tolerance_;
  std::int64_t max_iterations_;
};

}  // namespace corvane
