// LU solve: the solutions of A x = b for several right-hand sides from one LU
// factorisation of a square matrix with partial pivoting. A singular (or numerically
// singular) matrix gives no solution rather than a vector of noise.
//
//   std::optional<Matrix> x = lu_solve_columns(jacobian, {rhs_0, rhs_1});  // x->at(1) solves J x = rhs_1
#pragma once

#include <optional>

#include "math/solvers/solver_traits.hpp"

namespace corvane {

// One solution per right-hand side, in order; none when A is singular: a zero pivot, a
// reciprocal condition number below machine epsilon, or an entry that is not finite.
// CvError::Solver "Linear system dimensions are inconsistent" when A is not square or a
// right-hand side does not have A's size.
std::optional<Matrix> lu_solve_columns(const Matrix& a, const Matrix& right_hand_sides);

}  // namespace corvane
