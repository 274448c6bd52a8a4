// The central difference of every column of a bootstrap objective over its whole residual
// vector: the reference its own Jacobian must equal up to rounding, entries it never prices
// included, and the Jacobian Newton used before columns were priced by parts.
//
//   const Matrix expected = full_central_differences(objective, x);
#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "math/solvers/solver_traits.hpp"

namespace corvane {

template <class Objective>
Matrix full_central_differences(const Objective& objective, std::span<const double> x) {
  const std::size_t n = x.size();
  Matrix jacobian(n, std::vector<double>(n, 0.0));
  for (std::size_t j = 0; j < n; ++j) {
    std::vector<double> up(x.begin(), x.end());
    std::vector<double> down(x.begin(), x.end());
    const double h = std::min(std::max(std::max(std::fabs(x[j]), 1.0) * 1e-6, 1e-8), std::max(0.25 * x[j], 1e-8));
    up[j] = x[j] + h;
    down[j] = std::max(x[j] - h, 1e-8);
    const std::vector<double> r_up = objective.call(up);
    const std::vector<double> r_down = objective.call(down);
    for (std::size_t i = 0; i < n; ++i) jacobian[i][j] = (r_up[i] - r_down[i]) / (up[j] - down[j]);
  }
  return jacobian;
}

}  // namespace corvane
