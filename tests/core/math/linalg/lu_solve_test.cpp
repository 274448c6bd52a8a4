/*
 * Checks a linear solver that takes one matrix and several right-hand sides. It has three
 * outcomes: solutions, an empty optional when the matrix is singular or not finite, and an error
 * when the dimensions do not fit.
 */
#include "math/linalg/lu_solve.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

TEST(LuSolve, SolvesEveryRightHandSideOfOneFactorisation) {
  // A zero leading entry needs the row exchange of partial pivoting.
  const Matrix a = {{0.0, 2.0, 1.0}, {1.0, 1.0, 0.0}, {3.0, 0.0, 1.0}};
  // Each inner vector is one right-hand side, and the solution with the same index belongs to it.
  // The first is solved by (1, 1, 1).
  const Matrix rhs = {{3.0, 2.0, 4.0}, {1.0, 0.0, 0.0}};
  const auto solutions = lu_solve_columns(a, rhs);
  ASSERT_TRUE(solutions.has_value());
  ASSERT_EQ(solutions->size(), 2u);
  for (std::size_t c = 0; c < rhs.size(); ++c) {
    SCOPED_TRACE(c);
    for (std::size_t i = 0; i < 3; ++i) {
      double row = 0.0;
      // Multiplying back by the original matrix would expose a row exchange that was not applied
      // to the right-hand side too.
      for (std::size_t j = 0; j < 3; ++j) row += a[i][j] * (*solutions)[c][j];
      EXPECT_NEAR(row, rhs[c][i], 1e-14);
    }
  }
  EXPECT_NEAR((*solutions)[0][0], 1.0, 1e-14);
}

TEST(LuSolve, ASingularOrNonFiniteMatrixHasNoSolution) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::string name;
    Matrix a;
  } cases[] = {
      {"zero column", {{1.0, 0.0}, {2.0, 0.0}}},
      {"dependent rows", {{1.0, 2.0}, {2.0, 4.0}}},
      {"rows equal but for rounding", {{1.0, 1.0}, {1.0, 1.0 + 1e-17}}},
      {"not a number", {{1.0, nan}, {0.0, 1.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(lu_solve_columns(c.a, {{1.0, 1.0}}).has_value());
  }
}

TEST(LuSolve, AMisshapenSystemIsAnError) {
  const std::string text = "Solver error: Linear system dimensions are inconsistent";
  expect_cv_error([] { (void)lu_solve_columns({{1.0, 0.0}, {0.0}}, {{1.0, 1.0}}); }, CvErrorKind::Solver, text);
  expect_cv_error([] { (void)lu_solve_columns({{1.0, 0.0}, {0.0, 1.0}}, {{1.0}}); }, CvErrorKind::Solver, text);
  // An empty system is solvable: the optional holds an empty matrix, which differs from having no
  // solution.
  EXPECT_EQ(lu_solve_columns({}, {}), std::optional<Matrix>(Matrix{}));
}

}  // namespace
}  // namespace corvane
