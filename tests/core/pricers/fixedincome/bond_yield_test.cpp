#include "pricers/fixedincome/bond_yield.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "pricers/fixedincome/bond_root.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"

namespace corvane {
namespace {

const Date kSettlement(2025, 3, 10);

// A 7-year 4.5 % semiannual bond on 100 settled between coupon dates: the first period is
// short, so the simple and compounded branches of the mixed conventions both occur.
std::vector<ResolvedCashflow<double>> seven_year_bond() {
  std::vector<ResolvedCashflow<double>> flows;
  for (int half_year = 1; half_year <= 14; ++half_year) {
    flows.push_back({Date(2025, 1, 15) + Period(6 * half_year, TimeUnit::Months), 2.25});
  }
  flows.push_back({flows.back().payment_date, 100.0});
  return flows;
}

// The textbook price at a yield, written independently of the library's routine.
double textbook_price(const std::vector<ResolvedCashflow<double>>& flows, const RateDefinition& definition, double y) {
  const double f = periods_per_year(definition.frequency());
  double price = 0.0;
  for (const auto& flow : flows) {
    const double t = definition.day_counter().year_fraction(kSettlement, flow.payment_date);
    const double simple = 1.0 / (1.0 + y * t);
    const double compounded = std::pow(1.0 + y / f, -f * t);
    double df = 0.0;
    switch (definition.compounding()) {
      case Compounding::Simple: df = simple; break;
      case Compounding::Compounded: df = compounded; break;
      case Compounding::Continuous: df = std::exp(-y * t); break;
      case Compounding::SimpleThenCompounded: df = t <= 1.0 / f ? simple : compounded; break;
      case Compounding::CompoundedThenSimple: df = t <= 1.0 / f ? compounded : simple; break;
    }
    price += flow.amount * df;
  }
  return price;
}

// The test's own root: secant steps from two nearby yields.
double textbook_yield(const std::vector<ResolvedCashflow<double>>& flows, const RateDefinition& definition,
                      double target) {
  double a = 0.03;
  double b = 0.04;
  double fa = textbook_price(flows, definition, a) - target;
  for (int i = 0; i < 100 && std::fabs(b - a) > 1e-15; ++i) {
    const double fb = textbook_price(flows, definition, b) - target;
    const double next = b - fb * (b - a) / (fb - fa);
    a = b;
    fa = fb;
    b = next;
  }
  return b;
}

TEST(SolveYield, MatchesTheRootOfThePriceYieldEquationUnderEveryCompounding) {
  const auto flows = seven_year_bond();
  for (const Compounding compounding : {Compounding::Simple, Compounding::Compounded, Compounding::Continuous,
                                        Compounding::SimpleThenCompounded, Compounding::CompoundedThenSimple}) {
    SCOPED_TRACE(std::string(name(compounding)));
    const RateDefinition definition(DayCounter::Actual365, compounding, Frequency::Semiannual);
    const double y = solve_yield(flows, kSettlement, definition, 97.25);
    EXPECT_NEAR(y, textbook_yield(flows, definition, 97.25), 1e-12);
    EXPECT_NEAR(yield_price_and_derivative(flows, kSettlement, definition, y).price, 97.25, 1e-9);
  }
}

TEST(YieldPriceAndDerivative, GivesTheSlopeOfThePriceSoModifiedDurationMatchesItsCentralDifference) {
  const auto flows = seven_year_bond();
  for (const Compounding compounding : {Compounding::Simple, Compounding::Compounded, Compounding::Continuous,
                                        Compounding::SimpleThenCompounded, Compounding::CompoundedThenSimple}) {
    SCOPED_TRACE(std::string(name(compounding)));
    const RateDefinition definition(DayCounter::Actual365, compounding, Frequency::Semiannual);
    const double y = 0.047;
    const YieldPrice at = yield_price_and_derivative(flows, kSettlement, definition, y);
    const double slope = central_difference(
        [&](double x) { return yield_price_and_derivative(flows, kSettlement, definition, x).price; }, y);
    EXPECT_NEAR(-at.derivative / at.price, -slope / at.price, 1e-8 * std::fabs(at.derivative / at.price));
  }
}

TEST(YieldPriceAndDerivative, ValuesOneFlowExactlyAndNoFlowsAsZero) {
  const std::vector<ResolvedCashflow<double>> one = {{Date(2026, 3, 10), 105.0}};
  const RateDefinition annual(DayCounter::Actual365, Compounding::Compounded, Frequency::Annual);
  EXPECT_NEAR(solve_yield(one, kSettlement, annual, 100.0), 0.05, 1e-12);
  const RateDefinition continuous(DayCounter::Actual365, Compounding::Continuous, Frequency::Annual);
  EXPECT_NEAR(solve_yield(one, kSettlement, continuous, 100.0), std::log(1.05), 1e-12);
  const YieldPrice none = yield_price_and_derivative({}, kSettlement, annual, 0.05);
  EXPECT_EQ(none.price, 0.0);
  EXPECT_EQ(none.derivative, 0.0);
}

TEST(YieldPriceAndDerivative, RefusesYieldsOutsideTheDomainOfTheCompounding) {
  const std::vector<ResolvedCashflow<double>> one = {{Date(2027, 3, 10), 100.0}};
  expect_cv_error(
      [&] {
        (void)yield_price_and_derivative(one, kSettlement, RateDefinition(DayCounter::Actual365, Compounding::Simple,
                                                                          Frequency::Annual), -0.6);
      },
      CvErrorKind::InvalidValue, "Invalid value error: Yield produces a non-positive compound factor");
  expect_cv_error(
      [&] {
        (void)yield_price_and_derivative(
            one, kSettlement, RateDefinition(DayCounter::Actual365, Compounding::Compounded, Frequency::Semiannual), -2.0);
      },
      CvErrorKind::InvalidValue, "Invalid value error: Yield is outside the compounded-rate domain");
}

TEST(SolveYield, ReportsAnUnbracketableTargetWithTheEndsInPlainDecimal) {
  // Above the undiscounted sum a yield below the compounded floor would be needed.
  const std::vector<ResolvedCashflow<double>> one = {{Date(2026, 3, 10), 105.0}};
  const RateDefinition annual(DayCounter::Actual365, Compounding::Compounded, Frequency::Annual);
  try {
    (void)solve_yield(one, kSettlement, annual, 1e9);
    ADD_FAILURE() << "no error";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::Solver);
    const std::string text = e.text();
    EXPECT_EQ(text.rfind("Solver error: Could not bracket bond root: f(-0.999999)=", 0), 0u) << text;
    EXPECT_EQ(text.find('e', text.find("f(")), std::string::npos) << text;  // no exponent anywhere
  }
}

TEST(BondRoot, TreatsANaNObjectiveAsUnbracketedAndLetsInfiniteEndsKeepTheirSign) {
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
    expect_cv_error([&] { (void)bond_root(c.objective, {-0.05, 0.05, -10.0}); }, CvErrorKind::Solver, c.text);
  }
  constexpr double kInf = std::numeric_limits<double>::infinity();
  EXPECT_NEAR(bond_root([](double x) { return x < -0.01 ? kInf : 0.02 - x; }, {-0.05, 0.05, -10.0}), 0.02, 1e-12);
}

// A valuation is one evaluation of the objective, so the search must take few of them on
// the smooth objectives a spread solve meets, and still converge on a kinked one (a call
// binding from some spread on) and on one whose root sits near an end of the bracket.
TEST(BondRoot, FindsRootsInFewEvaluations) {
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
    const double found = bond_root(
        [&](double x) {
          ++evaluations;
          return c.objective(x);
        },
        {-0.05, 0.05, -10.0});
    EXPECT_NEAR(found, c.root, 1e-12);
    EXPECT_LE(evaluations, c.most_evaluations);
  }
}

TEST(PlainDecimal, WritesTheShortestRoundTripWithoutExponent) {
  EXPECT_EQ(plain_decimal(-10.0), "-10");
  EXPECT_EQ(plain_decimal(1e-7), "0.0000001");
  EXPECT_EQ(plain_decimal(1.5e20), "150000000000000000000");
  EXPECT_EQ(plain_decimal(0.1), "0.1");
}

}  // namespace
}  // namespace corvane
