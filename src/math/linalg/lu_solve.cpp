/*
 * Checks shapes first, throwing on a mismatch, then factorises A once and reuses the factors for
 * each right-hand side; a singular A returns before any solve.
 */
#include "math/linalg/lu_solve.hpp"

#include <Eigen/Dense>
#include <cmath>
#include <limits>

#include "utils/cv_error.hpp"

namespace corvane {

std::optional<Matrix> lu_solve_columns(const Matrix& a, const Matrix& right_hand_sides) {
  const std::size_t n = a.size();
  for (const auto& row : a) {
    if (row.size() != n) throw CvError::solver("Linear system dimensions are inconsistent");
  }
  for (const auto& rhs : right_hand_sides) {
    if (rhs.size() != n) throw CvError::solver("Linear system dimensions are inconsistent");
  }
  const auto size = static_cast<Eigen::Index>(n);
  Eigen::MatrixXd matrix(size, size);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (!std::isfinite(a[i][j])) return std::nullopt;
      matrix(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = a[i][j];
    }
  }
  Matrix solutions;
  solutions.reserve(right_hand_sides.size());
  // With n = 0 each right-hand side is empty too and gets an empty solution, without factorising.
  if (n == 0) {
    solutions.resize(right_hand_sides.size());
    return solutions;
  }
  const Eigen::PartialPivLU<Eigen::MatrixXd> lu(matrix);
  const auto pivots = lu.matrixLU().diagonal();
  for (Eigen::Index k = 0; k < size; ++k) {
    if (pivots(k) == 0.0) return std::nullopt;
  }
  // Catches what the exact zero test misses: {{1, 0}, {0, 1e-17}} has nonzero pivots but rcond
  // 1e-17, below about 2.2e-16. The negated comparison also rejects a NaN.
  if (!(lu.rcond() >= std::numeric_limits<double>::epsilon())) return std::nullopt;
  for (const auto& rhs : right_hand_sides) {
    // Views the row in place; the size check above keeps the reads in bounds.
    const Eigen::Map<const Eigen::VectorXd> b(rhs.data(), size);
    const Eigen::VectorXd x = lu.solve(b);
    solutions.emplace_back(x.data(), x.data() + size);
  }
  return solutions;
}

}  // namespace corvane
