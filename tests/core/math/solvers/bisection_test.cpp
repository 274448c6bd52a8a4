/*
 * Drives the bisection solver with small objectives whose roots are known, and checks both its
 * answer and the points it asks for. The solver evaluates the lower end, then the upper end, then
 * midpoints, and the tests for errors place their faults at one of these stages. Bad brackets are
 * refused on construction, everything else in solve.
 */
#include "math/solvers/bisection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "support/non_finite.hpp"

namespace corvane {
namespace {

// Records every point the solver asks for.
class RecordingObjective final : public ContFunc<double> {
 public:
  explicit RecordingObjective(std::function<double(double)> f) : f_(std::move(f)) {}
  // The point is stored before f_ runs, so a call that throws is recorded too. The solver sees a
  // const objective, which is why calls is mutable.
  double call(double x) const override {
    calls.push_back(x);
    return f_(x);
  }
  mutable std::vector<double> calls;

 private:
  std::function<double(double)> f_;
};

TEST(Bisection, HalvesTheBracketTowardsTheRoot) {
  // f is -1 at 0 and 2 at 3. The first midpoint 1.5 gives 0.5, so the root lies in [0, 1.5] and
  // the next midpoint is 0.75.
  const RecordingObjective f([](double x) { return x - 1.0; });
  const auto result = Bisection(0.0, 3.0, 1e-12, 200).solve(f);
  EXPECT_NEAR(result.solution, 1.0, 1e-12);
  EXPECT_LT(std::fabs(result.residual), 1e-12);
  EXPECT_FALSE(result.max_iterations_reached);
  EXPECT_FALSE(result.jacobian.has_value());
  ASSERT_GE(f.calls.size(), 4U);
  EXPECT_EQ(f.calls[0], 0.0);
  EXPECT_EQ(f.calls[1], 3.0);
  EXPECT_EQ(f.calls[2], 1.5);
  EXPECT_EQ(f.calls[3], 0.75);
}

TEST(Bisection, SolvesACreditStyleObjectiveOnItsWideBracket) {
  // Survival-probability objective: exp(-h t) must match a target at t = 5.
  const RecordingObjective f([](double h) { return std::exp(-h * 5.0) - 0.9; });
  const auto result = Bisection(1e-12, 20.0, 1e-12, 200).solve(f);
  EXPECT_NEAR(result.solution, -std::log(0.9) / 5.0, 1e-12);
  EXPECT_FALSE(result.max_iterations_reached);
}

TEST(Bisection, WithoutIterationsReturnsTheMidpointOfTheBracket) {
  const RecordingObjective f([](double x) { return x - 1.0; });
  const auto result = Bisection(0.0, 4.0, 1e-12, 0).solve(f);
  EXPECT_EQ(result.solution, 2.0);
  EXPECT_EQ(result.residual, 1.0);
  EXPECT_TRUE(result.max_iterations_reached);
  // Even with no iterations allowed, both ends are checked for a sign change before the midpoint
  // is evaluated for the residual.
  EXPECT_EQ(f.calls, (std::vector<double>{0.0, 4.0, 2.0}));
}

TEST(Bisection, EndsWithoutASignChangeFailWithTheSignChangeError) {
  const struct {
    const char* name;
    double at_lower;
    double at_upper;
  } cases[] = {
      {"both positive", 1.0, 2.0},
      {"both negative", -1.0, -2.0},
      {"exact root +0 counts as positive", 0.0, 1.0},
      {"NaN at the lower end", kNaN, 1.0},
      {"NaN at the upper end", -1.0, kNaN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the ends 0 and 1 matter here, because the solver must fail before it asks for a
    // midpoint.
    const RecordingObjective f([&](double x) { return x == 0.0 ? c.at_lower : c.at_upper; });
    expect_cv_error([&] { (void)Bisection(0.0, 1.0, 1e-12, 200).solve(f); }, CvErrorKind::Solver,
                    "Solver error: Bisection requires a sign change over the bracket.");
  }
}

TEST(Bisection, NegativeZeroAtAnEndCountsAsNegative) {
  // The sign bit decides, not a comparison with zero: -0.0 at 0 and 2 at 3 make a valid bracket,
  // while +0 with a positive upper end does not.
  const RecordingObjective f([](double x) { return x == 0.0 ? -0.0 : x - 1.0; });
  EXPECT_NEAR(Bisection(0.0, 3.0, 1e-12, 200).solve(f).solution, 1.0, 1e-12);
}

TEST(Bisection, ANaNInsideTheBracketIsAnErrorNotARoot) {
  // The ends give -1.25 and 1.75, a proper sign change, and the first midpoint 1.5 falls in the
  // NaN stretch. The root 1.25 lies there as well, so it can't be reached.
  const RecordingObjective f([](double x) { return x > 1.0 && x < 2.0 ? kNaN : x - 1.25; });
  expect_cv_error([&] { (void)Bisection(0.0, 3.0, 1e-12, 200).solve(f); }, CvErrorKind::Solver,
                  "Solver error: Bisection objective is not a number at 1.5");
}

TEST(Bisection, ObjectiveErrorsPassThroughUnchanged) {
  // The lower end evaluates to -1 and the upper end throws, so the error must cross solve with its
  // own kind and text.
  const RecordingObjective f([](double x) -> double {
    if (x > 1.0) throw CvError::not_found("pillar");
    return -1.0;
  });
  expect_cv_error([&] { (void)Bisection(0.0, 3.0, 1e-12, 200).solve(f); }, CvErrorKind::NotFound,
                  "Not found error: pillar");
}

TEST(Bisection, RejectsANonFiniteBracket) {
  // No solve is called: the constructor itself throws.
  expect_cv_error([] { (void)Bisection(0.0, std::numeric_limits<double>::infinity(), 1e-12, 200); },
                  CvErrorKind::InvalidValue, "Invalid value error: Bisection bracket must be finite, got [0, inf]");
}

}  // namespace
}  // namespace corvane
