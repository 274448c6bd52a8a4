// Cholesky factorisation: the lower-triangular L with L L^T = A of a symmetric positive
// semi-definite matrix given as rows. Only the lower triangle of A is read. A zero pivot
// (rank-deficient input, e.g. perfectly correlated factors) gives a zero column.
//
//   const Matrix l = cholesky({{4, 2}, {2, 3}});  // {{2, 0}, {1, sqrt(2)}}
#pragma once

#include "math/solvers/solver_traits.hpp"

namespace corvane {

// Throws CvError::InvalidValue for a matrix that is not square, has a non-finite entry in
// its lower triangle, or is not positive semi-definite.
Matrix cholesky(const Matrix& a);

}  // namespace corvane
