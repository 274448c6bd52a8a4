/*
 * Exercises the vector Newton solver on systems built from two lambdas, one for residuals and one
 * for the Jacobian. The solver takes a strictly positive start, steps along the Newton direction,
 * shortens steps that leave the positive quadrant or fail to improve the residual, and returns the
 * solution with the Jacobian there. The recorded evaluation points show the path it took, not just
 * the answer. The remaining tests pin down which failures are solver errors, which errors pass
 * through, and what a caller's output vector holds after each.
 */
#include "math/solvers/vector_newton.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/non_finite.hpp"

namespace corvane {
namespace {

using Residuals = std::function<std::vector<double>(std::span<const double>)>;
using Jacobian = std::function<Matrix(std::span<const double>)>;

// A system given by two functions, recording every point at which each is evaluated.
class System final : public JacobianFunc {
 public:
  System(Residuals residuals, Jacobian jacobian) : residuals_(std::move(residuals)), jacobian_(std::move(jacobian)) {}
  std::vector<double> call(std::span<const double> x) const override {
    // The span only views the solver's storage, so the coordinates are copied to keep a history.
    // They are stored before the residuals run, so a point whose evaluation throws is kept as
    // well.
    residual_points.emplace_back(x.begin(), x.end());
    return residuals_(x);
  }
  Matrix jacobian(std::span<const double> x) const override {
    jacobian_points.emplace_back(x.begin(), x.end());
    return jacobian_(x);
  }
  // Mutable because the solver calls through a const interface. Entry 0 is the start point and
  // later entries are trial points, in the order the solver evaluated them.
  mutable std::vector<std::vector<double>> residual_points;
  mutable std::vector<std::vector<double>> jacobian_points;

 private:
  Residuals residuals_;
  Jacobian jacobian_;
};

// x y = 2 and x + y^2 = 5 have the positive root (1, 2).
System product_and_square_system() {
  return System(
      [](std::span<const double> x) {
        return std::vector<double>{x[0] * x[1] - 2.0, x[0] + x[1] * x[1] - 5.0};
      },
      [](std::span<const double> x) {
        // Row i holds the derivatives of residual i, column k those by unknown k. At the root (1,
        // 2) this is {{2, 1}, {1, 4}}, which is not singular.
        return Matrix{{x[1], x[0]}, {1.0, 2.0 * x[1]}};
      });
}

TEST(VectorNewton, SolvesANonlinearSystemAndReturnsTheJacobianAtTheRoot) {
  const System system = product_and_square_system();
  const std::vector<double> start{0.8, 2.5};
  const auto result = VectorNewton(system).solve(start);
  ASSERT_EQ(result.solution.size(), 2U);
  EXPECT_NEAR(result.solution[0], 1.0, 1e-12);
  EXPECT_NEAR(result.solution[1], 2.0, 1e-12);
  EXPECT_LT(result.residual, 1e-12);
  EXPECT_FALSE(result.max_iterations_reached);
  ASSERT_TRUE(result.jacobian.has_value());
  // Built from the returned solution rather than from (1, 2), so exact equality holds only if the
  // returned Jacobian was evaluated at the very point returned, not at the point one step earlier.
  const Matrix expected{{result.solution[1], result.solution[0]}, {1.0, 2.0 * result.solution[1]}};
  EXPECT_EQ(*result.jacobian, expected);
  // The Jacobian at the root is taken once, when the step reaching it is accepted.
  EXPECT_EQ(system.jacobian_points.back(), result.solution);
  // The start is not the root, so the Jacobian is needed there as well and at least two points are
  // on record. If the last two were equal, the solver would have paid for the same Jacobian twice.
  EXPECT_NE(system.jacobian_points[system.jacobian_points.size() - 2], result.solution);
}

TEST(VectorNewton, BootstrapsDiscountFactorsFromParSwapRatesStartingAt099) {
  // Annual par swaps of 1, 2 and 3 years: (1 - DF_i) / sum_{j <= i} DF_j = quote_i.
  const std::vector<double> quotes{0.03, 0.035, 0.04};
  const System system(
      [&](std::span<const double> df) {
        std::vector<double> residuals;
        double annuity = 0.0;
        for (std::size_t i = 0; i < df.size(); ++i) {
          annuity += df[i];
          residuals.push_back((1.0 - df[i]) / annuity - quotes[i]);
        }
        return residuals;
      },
      [&](std::span<const double> df) {
        Matrix jacobian(df.size(), std::vector<double>(df.size(), 0.0));
        double annuity = 0.0;
        for (std::size_t i = 0; i < df.size(); ++i) {
          annuity += df[i];
          // With A the annuity up to i, each DF_k with k <= i moves the quotient through A alone,
          // giving -(1 - DF_i) / A^2. DF_i also stands in the numerator, which adds the -1 / A
          // below. Later discount factors don't enter row i, so those entries stay zero.
          for (std::size_t k = 0; k <= i; ++k) jacobian[i][k] = -(1.0 - df[i]) / (annuity * annuity);
          jacobian[i][i] -= 1.0 / annuity;
        }
        return jacobian;
      });
  const auto result = VectorNewton(system).solve(std::vector<double>(3, 0.99));
  const auto& df = result.solution;
  // Solving each par condition for its last discount factor gives the usual bootstrap: 1 - DF_2 =
  // 0.035 (DF_1 + DF_2) becomes DF_2 = (1 - 0.035 DF_1) / 1.035, about 0.93335.
  EXPECT_NEAR(df[0], 1.0 / 1.03, 1e-14);
  EXPECT_NEAR(df[1], (1.0 - 0.035 * df[0]) / 1.035, 1e-14);
  EXPECT_NEAR(df[2], (1.0 - 0.04 * (df[0] + df[1])) / 1.04, 1e-14);
  EXPECT_FALSE(result.max_iterations_reached);
}

TEST(VectorNewton, AStartAlreadyAtTheRootCostsOneResidualAndOneJacobian) {
  const System system = product_and_square_system();
  // Both residuals are exactly zero here, 1 * 2 - 2 and 1 + 4 - 5, so no step is tried. The single
  // Jacobian is still needed because it is part of the result.
  const std::vector<double> start{1.0, 2.0};
  const auto result = VectorNewton(system).solve(start);
  EXPECT_EQ(result.solution, start);
  EXPECT_EQ(result.residual, 0.0);
  EXPECT_EQ(system.residual_points.size(), 1U);
  EXPECT_EQ(system.jacobian_points.size(), 1U);
}

TEST(VectorNewton, ZeroUnknownsGiveAnEmptySolution) {
  const System system([](std::span<const double>) { return std::vector<double>{}; },
                      [](std::span<const double>) { return Matrix{}; });
  // With nothing to solve the residual counts as zero, and the empty start must not trip the
  // checks on sizes or positivity.
  const auto result = VectorNewton(system).solve({});
  EXPECT_TRUE(result.solution.empty());
  EXPECT_EQ(result.residual, 0.0);
  EXPECT_FALSE(result.max_iterations_reached);
}

TEST(VectorNewton, StepsLeavingThePositiveQuadrantAreHalvedWithoutEvaluatingThem) {
  // Discount-factor style unknown: the full Newton step from 0.99 lands at -0.01.
  const System system([](std::span<const double> x) { return std::vector<double>{std::log(x[0] / 0.5)}; },
                      [](std::span<const double> x) { return Matrix{{1.0 / x[0]}}; });
  // From 3 the full step is -3 ln 6, about -5.38, which lands near -2.38. Half of it lands near
  // 0.31, the first point at which the logarithm can be taken.
  const std::vector<double> start{3.0};
  const auto result = VectorNewton(system).solve(start);
  EXPECT_NEAR(result.solution[0], 0.5, 1e-12);
  // A single evaluation at or below zero would fail here, so this shows that the positivity check
  // comes before the residual call.
  for (const auto& point : system.residual_points) EXPECT_GT(point[0], 0.0);
}

TEST(VectorNewton, ANaNResidualIsNeverAcceptedAsConverged) {
  // Beyond 1.5 the objective cannot be evaluated. The Jacobian understates the slope six
  // times, so the first full step lands at 2.2 and the next at 1.6: both must be rejected.
  const System system(
      [](std::span<const double> x) { return std::vector<double>{x[0] > 1.5 ? kNaN : 3.0 * (x[0] - 1.2)}; },
      [](std::span<const double>) { return Matrix{{0.5}}; });
  // The residual here is -0.6, and dividing by the slope 0.5 gives a step of 1.2. After 2.2 and
  // 1.6 are rejected, a quarter step reaches 1.3, where the residual 0.3 is an improvement.
  const std::vector<double> start{1.0};
  const auto result = VectorNewton(system).solve(start);
  EXPECT_NEAR(result.solution[0], 1.2, 1e-12);
  EXPECT_LT(result.residual, 1e-12);
  // Point 0 is the start, so point 1 is the first trial. This makes sure the NaN region was really
  // entered; without it the test could pass without meeting a NaN.
  EXPECT_GT(system.residual_points[1][0], 1.5);
}

TEST(VectorNewton, ASystemWithoutARootIsASolverErrorNotAWrongRoot) {
  // The first two cases fail because no shortened step helps. In the third the slope 1e30 makes
  // the step about 5e-31, which rounding loses at 2.0: the point and the residual 0.5 never
  // change, and the iteration limit must end the search with its own message.
  const struct {
    const char* name;
    System system;
    std::vector<double> start;
    const char* text;
  } cases[] = {
      {"x^2 + 1 = 0", System([](std::span<const double> x) { return std::vector<double>{x[0] * x[0] + 1.0}; },
                             [](std::span<const double> x) { return Matrix{{2.0 * x[0]}}; }),
       {2.0},
       "Solver error: Vector Newton step failed to improve residual"},
      {"NaN everywhere", System([](std::span<const double>) { return std::vector<double>{kNaN, kNaN}; },
                                [](std::span<const double>) { return Matrix{{1.0, 0.0}, {0.0, 1.0}}; }),
       {2.0, 2.0},
       "Solver error: Vector Newton step failed to improve residual"},
      {"stalls for 200 steps", System([](std::span<const double>) { return std::vector<double>{0.5}; },
                                      [](std::span<const double>) { return Matrix{{1e30}}; }),
       {2.0},
       "Solver error: Vector Newton did not converge within 200 iterations, residual 0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)VectorNewton(c.system).solve(c.start); }, CvErrorKind::Solver, c.text);
  }
}

// Where the search stops short, the caller learns where: the last point it accepted, which no
// later trial bettered. Other failures leave the caller's vector alone.
TEST(VectorNewton, ASearchStoppingShortReportsThePointItReached) {
  const System no_root([](std::span<const double> x) { return std::vector<double>{x[0] * x[0] + 1.0}; },
                       [](std::span<const double> x) { return Matrix{{2.0 * x[0]}}; });
  std::vector<double> reached;
  // The optional second argument receives the point. It is written although solve throws, since an
  // exception leaves no result to carry it.
  EXPECT_THROW((void)VectorNewton(no_root).solve(std::vector<double>{2.0}, &reached), CvError);
  ASSERT_EQ(reached.size(), 1u);
  // x^2 + 1 is least at 0, which the positive unknowns approach without reaching.
  EXPECT_GT(reached[0], 0.0);
  // Shows that the search moved well down from 2 before it gave up, so the point reported is the
  // last one accepted and not the start.
  EXPECT_LT(reached[0], 0.1);

  const System nowhere([](std::span<const double>) { return std::vector<double>{kNaN, kNaN}; },
                       [](std::span<const double>) { return Matrix{{1.0, 0.0}, {0.0, 1.0}}; });
  // No trial can better a NaN residual, so the last accepted point is the start itself. The vector
  // still has one entry from the solve above and must be replaced, not appended to.
  EXPECT_THROW((void)VectorNewton(nowhere).solve(std::vector<double>{2.0, 3.0}, &reached), CvError);
  EXPECT_EQ(reached, (std::vector<double>{2.0, 3.0}));

  const System singular([](std::span<const double> x) { return std::vector<double>{x[0] + x[1] - 1.5, x[0] + x[1]}; },
                        [](std::span<const double>) { return Matrix{{1.0, 1.0}, {1.0, 1.0}}; });
  // The Jacobian can't be solved with at the start, so no step is taken and the start is reported.
  // The error is of another sort than a failed step, yet the vector is filled all the same.
  expect_cv_error([&] { (void)VectorNewton(singular).solve(std::vector<double>{0.5, 0.25}, &reached); },
                  CvErrorKind::Solver, "Solver error: Singular Jacobian");
  EXPECT_EQ(reached, (std::vector<double>{0.5, 0.25}));

  const System malformed([](std::span<const double>) { return std::vector<double>{1.0}; },
                         [](std::span<const double>) { return Matrix{{1.0, 0.0}, {0.0, 1.0}}; });
  // A marker value of another length than the start, so that any write by the solver would show.
  // One residual for two unknowns is a malformed system, not a search that stopped short.
  reached = {7.0};
  EXPECT_THROW((void)VectorNewton(malformed).solve(std::vector<double>{2.0, 3.0}, &reached), CvError);
  EXPECT_EQ(reached, std::vector<double>{7.0});
}

TEST(VectorNewton, MalformedObjectivesAreSolverErrors) {
  // Residuals equal to the unknowns have their root at zero, outside the positive quadrant, so
  // from the start used below the solver can't finish before it needs the Jacobian.
  const auto identity = [](std::span<const double> x) { return std::vector<double>(x.begin(), x.end()); };
  const auto unit = [](std::span<const double>) { return Matrix{{1.0, 0.0}, {0.0, 1.0}}; };
  const struct {
    const char* name;
    System system;
    const char* text;
  } cases[] = {
      {"one residual for two unknowns", System([](std::span<const double>) { return std::vector<double>{1.0}; }, unit),
       "Solver error: Vector solver requires residual size == variable size"},
      {"residual count changes at the trial point",
       System([](std::span<const double> x) { return x[0] < 2.0 ? std::vector<double>{1.0} : std::vector<double>{x[0], x[1]}; },
              unit),
       "Solver error: Vector solver requires residual size == variable size"},
      {"Jacobian with one row", System(identity, [](std::span<const double>) { return Matrix{{1.0, 0.0}}; }),
       "Solver error: Linear system dimensions are inconsistent"},
      {"Jacobian with a short row", System(identity, [](std::span<const double>) { return Matrix{{1.0, 0.0}, {1.0}}; }),
       "Solver error: Linear system dimensions are inconsistent"},
      {"singular Jacobian", System(identity, [](std::span<const double>) { return Matrix{{1.0, 2.0}, {2.0, 4.0}}; }),
       "Solver error: Singular Jacobian"},
      {"zero Jacobian", System(identity, [](std::span<const double>) { return Matrix{{0.0, 0.0}, {0.0, 0.0}}; }),
       "Solver error: Singular Jacobian"},
      {"NaN in the Jacobian", System(identity, [](std::span<const double>) { return Matrix{{1.0, 0.0}, {kNaN, 1.0}}; }),
       "Solver error: Jacobian entry (1, 0) is not finite: nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second case relies on these numbers. At x[0] = 2 it returns two residuals; the full step
    // lands on (0, 0), outside the quadrant, and the halved one on (1, 1.5), where x[0] < 2 yields
    // a single residual.
    const std::vector<double> start{2.0, 3.0};
    expect_cv_error([&] { (void)VectorNewton(c.system).solve(start); }, CvErrorKind::Solver, c.text);
  }
}

TEST(VectorNewton, ObjectiveErrorsPassThroughUnchanged) {
  // The throw comes from the first residual call, and its kind must stay NotFound instead of being
  // wrapped as a solver error.
  const System system([](std::span<const double>) -> std::vector<double> { throw CvError::not_found("quote"); },
                      [](std::span<const double>) { return Matrix{{1.0}}; });
  const std::vector<double> start{0.99};
  expect_cv_error([&] { (void)VectorNewton(system).solve(start); }, CvErrorKind::NotFound, "Not found error: quote");
}

TEST(VectorNewton, RejectsAStartPointOutsideThePositiveQuadrant) {
  const System system = product_and_square_system();
  // Zero is refused as well as negative values, and the message counts unknowns from zero, so the
  // second entry is unknown 1.
  const std::vector<double> start{0.99, 0.0};
  expect_cv_error([&] { (void)VectorNewton(system).solve(start); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Vector Newton start point must be finite and positive, got 0 for unknown 1");
}

}  // namespace
}  // namespace corvane
