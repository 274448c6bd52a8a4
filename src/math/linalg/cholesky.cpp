#include "math/linalg/cholesky.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "utils/number_text.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// Rounding leaves a semi-definite matrix with pivots and residuals of a few ulps of its
// largest diagonal entry, of either sign; anything beyond this share of it is real.
constexpr double kRelativeTolerance = 1e-10;
// A pivot whose root is this small, relative to the root of the largest diagonal entry,
// is treated as zero: its column stays empty.
constexpr double kZeroPivot = 1e-14;

std::string entry_name(std::size_t i, std::size_t j) {
  return "(" + std::to_string(i) + ", " + std::to_string(j) + ")";
}

void check_shape_and_values(const Matrix& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i].size() != n) {
      throw CvError::invalid_value("Cholesky factorisation requires a square matrix: row " + std::to_string(i) +
                                   " has " + std::to_string(a[i].size()) + " entries, expected " +
                                   std::to_string(n));
    }
    for (std::size_t j = 0; j <= i; ++j) {
      if (!std::isfinite(a[i][j])) {
        throw CvError::invalid_value("Cholesky factorisation requires finite entries, got " +
                                     number_text(a[i][j]) + " at " + entry_name(i, j));
      }
    }
  }
}

[[noreturn]] void not_semi_definite(std::size_t i, std::size_t j, double remainder) {
  throw CvError::invalid_value("Cholesky factorisation requires a positive semi-definite matrix: remainder " +
                               number_text(remainder) + " at " + entry_name(i, j));
}

}  // namespace

Matrix cholesky(const Matrix& a) {
  check_shape_and_values(a);
  const std::size_t n = a.size();
  double scale = 0.0;
  for (std::size_t i = 0; i < n; ++i) scale = std::max(scale, std::fabs(a[i][i]));
  const double tolerance = kRelativeTolerance * scale;
  const double zero_pivot = kZeroPivot * std::sqrt(scale);

  Matrix l(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double sum = 0.0;
      for (std::size_t k = 0; k < j; ++k) sum += l[i][k] * l[j][k];
      const double remainder = a[i][j] - sum;
      if (i == j) {
        if (remainder < -tolerance) not_semi_definite(i, j, remainder);
        l[i][i] = std::sqrt(std::max(remainder, 0.0));
      } else if (l[j][j] > zero_pivot) {
        l[i][j] = remainder / l[j][j];
      } else if (std::fabs(remainder) > tolerance) {
        // Row j is (up to rounding) a combination of the rows before it, so every other
        // row must be too in column j; a remainder here means a negative eigenvalue.
        not_semi_definite(i, j, remainder);
      }
    }
  }
  return l;
}

}  // namespace corvane
