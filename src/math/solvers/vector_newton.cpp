#include "math/solvers/vector_newton.hpp"

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "utils/number_text.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The largest absolute residual. A NaN residual counts as infinite: a point where the
// objective cannot be evaluated must never look converged, nor better than any other.
double max_norm(const std::vector<double>& residuals) {
  double norm = 0.0;
  for (const double r : residuals) {
    if (std::isnan(r)) return std::numeric_limits<double>::infinity();
    norm = std::max(norm, std::fabs(r));
  }
  return norm;
}

std::vector<double> checked_residuals(const JacobianFunc& objective, std::span<const double> x) {
  auto residuals = objective.call(x);
  if (residuals.size() != x.size()) {
    throw CvError::solver("Vector solver requires residual size == variable size");
  }
  return residuals;
}

Matrix checked_jacobian(const JacobianFunc& objective, std::span<const double> x) {
  auto jacobian = objective.jacobian(x);
  const std::size_t n = x.size();
  if (jacobian.size() != n) throw CvError::solver("Linear system dimensions are inconsistent");
  for (std::size_t i = 0; i < n; ++i) {
    if (jacobian[i].size() != n) throw CvError::solver("Linear system dimensions are inconsistent");
    for (std::size_t j = 0; j < n; ++j) {
      if (!std::isfinite(jacobian[i][j])) {
        throw CvError::solver("Jacobian entry (" + std::to_string(i) + ", " + std::to_string(j) +
                              ") is not finite: " + number_text(jacobian[i][j]));
      }
    }
  }
  return jacobian;
}

// Solves J d = r by LU decomposition with partial pivoting; none where J is singular: a zero
// pivot, or a reciprocal condition number below machine epsilon, means the step would be
// noise. A residual that is not finite gives a step that is not finite, which no trial
// accepts.
std::optional<std::vector<double>> newton_step(const Matrix& jacobian, const std::vector<double>& residuals) {
  const auto n = static_cast<Eigen::Index>(residuals.size());
  RowMajorMatrix j(n, n);
  for (Eigen::Index row = 0; row < n; ++row) {
    for (Eigen::Index col = 0; col < n; ++col) {
      j(row, col) = jacobian[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
    }
  }
  const Eigen::PartialPivLU<RowMajorMatrix> lu(j);
  const auto pivots = lu.matrixLU().diagonal();
  for (Eigen::Index k = 0; k < n; ++k) {
    if (pivots(k) == 0.0) return std::nullopt;
  }
  if (lu.rcond() < std::numeric_limits<double>::epsilon()) return std::nullopt;
  const Eigen::Map<const Eigen::VectorXd> r(residuals.data(), n);
  const Eigen::VectorXd d = lu.solve(r);
  return std::vector<double>(d.data(), d.data() + n);
}

bool all_finite_and_positive(const std::vector<double>& x) {
  for (const double v : x) {
    if (!std::isfinite(v) || v <= 0.0) return false;
  }
  return true;
}

}  // namespace

OptimizerSolution<std::vector<double>> VectorNewton::solve(std::span<const double> start) const {
  return solve(start, nullptr);
}

OptimizerSolution<std::vector<double>> VectorNewton::solve(std::span<const double> start,
                                                           std::vector<double>* reached) const {
  const JacobianFunc& objective = *objective_;
  std::vector<double> x(start.begin(), start.end());
  const auto stopped_short = [&](std::string text) {
    if (reached != nullptr) *reached = x;
    return CvError::solver(std::move(text));
  };
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!std::isfinite(x[i]) || x[i] <= 0.0) {
      throw CvError::invalid_value("Vector Newton start point must be finite and positive, got " +
                                   number_text(x[i]) + " for unknown " + std::to_string(i));
    }
  }
  std::optional<Matrix> jacobian_at_x;  // kept when an accepted step lands inside the tolerance
  std::int64_t iterations = 0;
  while (true) {
    const auto residuals = checked_residuals(objective, x);
    const double norm = max_norm(residuals);
    if (norm < kTolerance) {
      if (!jacobian_at_x) jacobian_at_x = checked_jacobian(objective, x);
      return {std::move(x), norm, std::move(jacobian_at_x), false};
    }
    const Matrix jacobian = checked_jacobian(objective, x);
    ++iterations;
    const std::optional<std::vector<double>> step = newton_step(jacobian, residuals);
    if (!step) throw stopped_short("Singular Jacobian");

    std::vector<double> trial(x.size());
    double trial_norm = 0.0;
    bool accepted = false;
    double t = 1.0;
    for (int attempt = 0; attempt < kMaxStepHalvings && !accepted; ++attempt, t *= 0.5) {
      for (std::size_t i = 0; i < x.size(); ++i) trial[i] = std::fma(-t, (*step)[i], x[i]);
      if (!all_finite_and_positive(trial)) continue;
      trial_norm = max_norm(checked_residuals(objective, trial));
      accepted = std::isfinite(trial_norm) && trial_norm <= norm;
    }
    if (!accepted) throw stopped_short("Vector Newton step failed to improve residual");
    jacobian_at_x.reset();
    if (trial_norm < kTolerance) jacobian_at_x = checked_jacobian(objective, trial);
    x = std::move(trial);

    if (iterations == kMaxIterations) {
      // Stopping at the limit is a success only inside the tolerance: a point that still
      // misses it is not a root, and handing it on would build a curve that does not
      // reprice its instruments.
      const double final_norm = max_norm(checked_residuals(objective, x));
      if (!(final_norm < kTolerance)) {
        throw stopped_short("Vector Newton did not converge within " + std::to_string(kMaxIterations) +
                            " iterations, residual " + number_text(final_norm));
      }
      if (!jacobian_at_x) jacobian_at_x = checked_jacobian(objective, x);
      return {std::move(x), final_norm, std::move(jacobian_at_x), true};
    }
  }
}

}  // namespace corvane
