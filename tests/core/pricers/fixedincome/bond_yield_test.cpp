/*
 * Checks the yield solver and the price-and-slope routine it is paired with against calculations
 * made separately in the test. A semiannual bond is priced by a plain textbook loop, whose root is
 * found by secant steps and compared with solve_yield under five compounding conventions. The
 * slope is compared with a central difference of the routine's own price. Single flows with
 * closed-form answers, an empty list, yields outside the domain and an unreachable target price
 * cover the edges.
 */
#include "pricers/fixedincome/bond_yield.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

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
    // Each date is counted from 15 January 2025 and not from the previous coupon, ending at 84
    // months on 15 January 2032. The amount is half of 4.5 on 100.
    flows.push_back({Date(2025, 1, 15) + Period(6 * half_year, TimeUnit::Months), 2.25});
  }
  // The principal is a flow of its own on the last coupon date, so the list has 15 entries and its
  // last two share a date.
  flows.push_back({flows.back().payment_date, 100.0});
  return flows;
}

// The textbook price at a yield, written independently of the library's routine.
double textbook_price(const std::vector<ResolvedCashflow<double>>& flows, const RateDefinition& definition, double y) {
  const double f = periods_per_year(definition.frequency());
  double price = 0.0;
  for (const auto& flow : flows) {
    const double t = definition.day_counter().year_fraction(kSettlement, flow.payment_date);
    // Both factors are worked out for every convention and the switch picks one, so 1 + y / f has
    // to stay positive even where the simple factor is used.
    const double simple = 1.0 / (1.0 + y * t);
    const double compounded = std::pow(1.0 + y / f, -f * t);
    double df = 0.0;
    switch (definition.compounding()) {
      case Compounding::Simple: df = simple; break;
      case Compounding::Compounded: df = compounded; break;
      case Compounding::Continuous: df = std::exp(-y * t); break;
      // With semiannual periods the switch is at t = 0.5. The first coupon is 127 days away, t =
      // 0.348, and takes the simple factor; the second, at 311 days or t = 0.852, takes the
      // compounded one.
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
  // Stops once two successive yields agree to 1e-15, or after 100 steps. The newer price
  // difference is kept as fa, so each step prices the bond once.
  for (int i = 0; i < 100 && std::fabs(b - a) > 1e-15; ++i) {
    const double fb = textbook_price(flows, definition, b) - target;
    // The next yield is where the straight line through the last two points crosses zero.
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
    // Puts the solved yield back through the pricing routine. With a duration of about six, a
    // yield error of 1e-12 moves the price by about 6e-10, within this tolerance.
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
    // Differences the routine's own price, so this shows that price and derivative agree with each
    // other; the price level is tested against the textbook loop through solve_yield.
    const double slope = central_difference(
        [&](double x) { return yield_price_and_derivative(flows, kSettlement, definition, x).price; }, y);
    // Dividing both slopes by the same price turns them into modified durations, and the tolerance
    // is relative to that duration.
    EXPECT_NEAR(-at.derivative / at.price, -slope / at.price, 1e-8 * std::fabs(at.derivative / at.price));
  }
}

TEST(YieldPriceAndDerivative, ValuesOneFlowExactlyAndNoFlowsAsZero) {
  // The flow is exactly 365 days after settlement, so t = 1 on Actual365 and 105 / 1.05 = 100
  // gives a yield of 5 %.
  const std::vector<ResolvedCashflow<double>> one = {{Date(2026, 3, 10), 105.0}};
  const RateDefinition annual(DayCounter::Actual365, Compounding::Compounded, Frequency::Annual);
  EXPECT_NEAR(solve_yield(one, kSettlement, annual, 100.0), 0.05, 1e-12);
  const RateDefinition continuous(DayCounter::Actual365, Compounding::Continuous, Frequency::Annual);
  // Here 105 * exp(-y) = 100, so y = ln(1.05), about 0.0488.
  EXPECT_NEAR(solve_yield(one, kSettlement, continuous, 100.0), std::log(1.05), 1e-12);
  // No flows is a valid input and gives zeros, not an error.
  const YieldPrice none = yield_price_and_derivative({}, kSettlement, annual, 0.05);
  EXPECT_EQ(none.price, 0.0);
  EXPECT_EQ(none.derivative, 0.0);
}

TEST(YieldPriceAndDerivative, RefusesYieldsOutsideTheDomainOfTheCompounding) {
  // 730 days after settlement, so t = 2. The simple factor at -0.6 is 1 - 1.2 = -0.2, which is
  // refused.
  const std::vector<ResolvedCashflow<double>> one = {{Date(2027, 3, 10), 100.0}};
  expect_cv_error(
      [&] {
        (void)yield_price_and_derivative(one, kSettlement, RateDefinition(DayCounter::Actual365, Compounding::Simple,
                                                                          Frequency::Annual), -0.6);
      },
      CvErrorKind::InvalidValue, "Invalid value error: Yield produces a non-positive compound factor");
  // At -2.0 with two periods a year, 1 + y / f is exactly zero, so the boundary itself is already
  // outside the domain.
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
  // A price of 1e9 needs 1 + y of about 1.05e-7, but at the lower end of the search, -0.999999,
  // the price reaches just 1.05e8.
  const RateDefinition annual(DayCounter::Actual365, Compounding::Compounded, Frequency::Annual);
  try {
    (void)solve_yield(one, kSettlement, annual, 1e9);
    // Without this the test would pass when nothing is thrown.
    ADD_FAILURE() << "no error";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::Solver);
    const std::string text = e.text();
    // rfind with position 0 matches at the start of the text alone, so this is a prefix check that
    // leaves the remaining numbers open.
    EXPECT_EQ(text.rfind("Solver error: Could not bracket bond root: f(-0.999999)=", 0), 0u) << text;
    // The search starts at "f(" because the words before it contain the letter e themselves.
    EXPECT_EQ(text.find('e', text.find("f(")), std::string::npos) << text;  // no exponent anywhere
  }
}

}  // namespace
}  // namespace corvane
