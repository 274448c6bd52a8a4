#include "math/solvers/widening_root.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

TEST(WideningRoot, TreatsANaNObjectiveAsUnbracketedAndLetsInfiniteEndsKeepTheirSign) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    double (*objective)(double);
    const char* text;
  } cases[] = {
      {"NaN at the lower end", [](double x) { return x < 0.0 ? kNaN : -x; },
       "Solver error: Could not bracket bond root: f(-0.05)=NaN, f(0.05)=-0.05"},
      {"NaN at a midpoint", [](double x) { return x == 0.0 ? kNaN : -x; },
       "Solver error: Could not bracket bond root: f(-0.05)=0.05, f(0.05)=-0.05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)widening_root(c.objective, {-0.05, 0.05, -10.0}, "bond root"); }, CvErrorKind::Solver, c.text);
  }
  constexpr double kInf = std::numeric_limits<double>::infinity();
  EXPECT_NEAR(widening_root([](double x) { return x < -0.01 ? kInf : 0.02 - x; }, {-0.05, 0.05, -10.0}, "bond root"), 0.02, 1e-12);
}

// A valuation is one evaluation of the objective, so the search must take few of them on
// the smooth objectives a spread solve meets, and still converge on a kinked one (a call
// binding from some spread on) and on one whose root sits near an end of the bracket.
TEST(WideningRoot, FindsRootsInFewEvaluations) {
  const struct {
    const char* name;
    std::function<double(double)> objective;
    double root;
    int most_evaluations;
  } cases[] = {
      {"discount-like", [](double x) { return 1e6 * std::exp(-7.0 * x) - 1e6 * std::exp(-7.0 * 0.0123); }, 0.0123, 16},
      {"kinked", [](double x) { return std::fmin(1e6 * std::exp(-7.0 * x), 990'000.0) - 985'000.0; },
       std::log(1e6 / 985'000.0) / 7.0, 16},
      {"root near the upper end", [](double x) { return 0.0499999 - x; }, 0.0499999, 16},
      {"root after widening", [](double x) { return 1e4 * (std::exp(-3.0 * x) - std::exp(-3.0 * -1.7)); }, -1.7, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int evaluations = 0;
    const double found = widening_root(
        [&](double x) {
          ++evaluations;
          return c.objective(x);
        },
        {-0.05, 0.05, -10.0}, "bond root");
    EXPECT_NEAR(found, c.root, 1e-12);
    EXPECT_LE(evaluations, c.most_evaluations);
  }
}

}  // namespace
}  // namespace corvane
