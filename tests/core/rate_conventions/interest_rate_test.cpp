/*
 * Checks the growth and discount factors of an interest rate under each compounding rule, and the
 * reverse step that recovers a rate from a factor. Typed tests run the same cases on plain doubles
 * and on Dual, reading results through value(). Further tests fix the order of the error checks
 * and the one place where the two number types differ on purpose. The last compares forward and
 * tape derivatives with finite differences of the double result.
 */
#include "rate_conventions/interest_rate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ad/tape.hpp"
#include "support/expect_cv_error.hpp"
#include "support/finite_difference.hpp"

namespace corvane {
namespace {

// The quarterly default puts the switch of the mixed rules at t = 0.25, which the round-trip test
// relies on for its choice of times.
RateDefinition definition(Compounding compounding, Frequency frequency = Frequency::Quarterly) {
  return RateDefinition(DayCounter::Actual365, compounding, frequency);
}

// Converts the factor to T without seeding a derivative, so a Dual made here is a constant.
template <Scalar T>
InterestRate<T> implied(double compound, Compounding compounding, Frequency frequency, double t) {
  return InterestRate<T>::implied_rate(T(compound), DayCounter::Actual365, compounding, frequency, t);
}

const Compounding kAll[] = {Compounding::Simple, Compounding::Compounded, Compounding::Continuous,
                            Compounding::SimpleThenCompounded, Compounding::CompoundedThenSimple};

template <class T>
class InterestRateTest : public ::testing::Test {};
using ScalarTypes = ::testing::Types<double, Dual>;
TYPED_TEST_SUITE(InterestRateTest, ScalarTypes);

TYPED_TEST(InterestRateTest, CompoundFactorsFollowEachRule) {
  using T = TypeParam;
  // For a compounded rule the factor is (1 + r/f)^(f t): 5% semiannual over one year gives 1.025^2
  // = 1.050625. The mixed rows past one period tell the rules apart, since 4% over half a year is
  // 1.0201 compounded quarterly but 1.02 simple. At exactly one period both rules give the same
  // factor.
  const struct {
    Compounding compounding;
    Frequency frequency;
    double rate;
    double t;
    double expected;
  } cases[] = {
      {Compounding::Simple, Frequency::Annual, 0.1, 0.5, 1.05},
      {Compounding::Compounded, Frequency::Semiannual, 0.05, 1.0, 1.050625},
      {Compounding::Compounded, Frequency::Quarterly, 0.04, 0.5, 1.0201},
      {Compounding::Continuous, Frequency::Annual, 0.05, 2.0, std::exp(0.1)},
      // Up to and including one period 1/f the mixed rules use their first rule.
      {Compounding::SimpleThenCompounded, Frequency::Quarterly, 0.04, 0.25, 1.01},
      {Compounding::SimpleThenCompounded, Frequency::Quarterly, 0.04, 0.5, 1.0201},
      {Compounding::CompoundedThenSimple, Frequency::Semiannual, 0.04, 0.5, 1.02},
      {Compounding::CompoundedThenSimple, Frequency::Semiannual, 0.04, 2.0, 1.08},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name(c.compounding)) + " t=" + std::to_string(c.t));
    const InterestRate<T> rate(T(c.rate), definition(c.compounding, c.frequency));
    EXPECT_NEAR(value(rate.compound_factor(c.t)), c.expected, 1e-14);
    EXPECT_NEAR(value(rate.discount_factor(c.t)), 1.0 / c.expected, 1e-14);
  }
}

TYPED_TEST(InterestRateTest, ImpliedRatesMatchHandValues) {
  using T = TypeParam;
  // The compounded inverse is f (c^(1/(f t)) - 1): for 1.050625 semiannual over one year, 2 *
  // (1.025 - 1) = 0.05. The last row has factor 1 at time 0, where the simple formula would be 0/0
  // and the answer is defined as 0.
  const struct {
    double compound;
    Compounding compounding;
    Frequency frequency;
    double t;
    double expected;
  } cases[] = {
      {std::exp(0.05), Compounding::Continuous, Frequency::Annual, 1.0, 0.05},
      {1.050625, Compounding::Compounded, Frequency::Semiannual, 1.0, 0.05},
      {1.05, Compounding::Simple, Frequency::Annual, 0.5, 0.1},
      // At t = 0.25 (one quarter) simple: 0.01 / 0.25; beyond it compounded.
      {1.01, Compounding::SimpleThenCompounded, Frequency::Quarterly, 0.25, 0.04},
      {1.0201, Compounding::SimpleThenCompounded, Frequency::Quarterly, 0.5, 0.04},
      {1.0201, Compounding::CompoundedThenSimple, Frequency::Quarterly, 0.26, 0.0201 / 0.26},
      {1.01, Compounding::CompoundedThenSimple, Frequency::Quarterly, 0.25, 0.04},
      {1.0, Compounding::Simple, Frequency::Annual, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name(c.compounding)) + " t=" + std::to_string(c.t));
    const auto rate = implied<T>(c.compound, c.compounding, c.frequency, c.t);
    EXPECT_NEAR(value(rate.rate()), c.expected, 1e-13);
    // The implied rate must carry the convention it was solved under, or its own compound factor
    // would not return the input.
    EXPECT_EQ(rate.rate_definition(), definition(c.compounding, c.frequency));
  }
}

TYPED_TEST(InterestRateTest, ImpliedRateInvertsTheCompoundFactor) {
  using T = TypeParam;
  for (const Compounding compounding : kAll) {
    // 0.25 is exactly one quarter and 0.26 just beyond it, so both directions must change rule at
    // the same time. The negative rate keeps the factor positive even at the longest span, 1 -
    // 0.01 * 30 = 0.7 for the simple rule, as the inverse requires.
    for (const double t : {0.1, 0.25, 0.26, 1.0, 3.7, 30.0}) {
      for (const double r : {-0.01, 0.0, 0.035, 0.25}) {
        SCOPED_TRACE(std::string(name(compounding)) + " t=" + std::to_string(t) + " r=" + std::to_string(r));
        const InterestRate<T> rate(T(r), definition(compounding));
        const T factor = rate.compound_factor(t);
        const auto back = InterestRate<T>::implied_rate(factor, DayCounter::Actual365, compounding,
                                                        Frequency::Quarterly, t);
        EXPECT_NEAR(value(back.rate()), r, 1e-12);
      }
    }
  }
}

TYPED_TEST(InterestRateTest, ImpliedRateErrorsComeInOrder) {
  using T = TypeParam;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Some rows break two rules at once to fix which is reported: with factor -1 and time -1 the
  // factor is named first. The factor 1 + 1e-11 lies outside the 1e-12 band around 1, so at time 0
  // it is an error and not rate 0.
  const struct {
    double compound;
    double t;
    std::string message;
  } cases[] = {
      {0.0, 1.0, "Invalid value error: Positive compound factor required"},
      {-1.0, -1.0, "Invalid value error: Positive compound factor required"},
      {1.0 + 1e-11, 0.0, "Invalid value error: Positive time required"},
      {1.05, -0.5, "Invalid value error: Positive time required"},
      {nan, 1.0, "Invalid value error: Finite compound factor required, got NaN"},
      {inf, 1.0, "Invalid value error: Finite compound factor required, got inf"},
      {1.05, nan, "Invalid value error: Finite time required, got NaN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    expect_cv_error([&] { (void)implied<T>(c.compound, Compounding::Simple, Frequency::Annual, c.t); },
                    CvErrorKind::InvalidValue, c.message);
  }
  expect_cv_error([] { (void)InterestRate<T>(T(std::numeric_limits<double>::quiet_NaN()), definition(Compounding::Simple)); },
                  CvErrorKind::InvalidValue, "Invalid value error: Interest rate must be finite, got NaN");
  // Factor and time are both valid here, leaving the frequency as the sole cause of the error.
  expect_cv_error(
      [] { (void)implied<T>(1.05, Compounding::Compounded, Frequency::Once, 1.0); }, CvErrorKind::InvalidValue,
      "Invalid value error: Compounding Compounded requires a frequency with periods in a year, got Once");
}

TEST(InterestRate, UnitFactorNearOneDiffersBetweenPlainAndAdNumbers) {
  // Plain numbers: a factor within 1e-12 of 1 is rate 0 for t >= 0 and an error for t < 0.
  EXPECT_EQ(implied<double>(1.0 + 1e-13, Compounding::Simple, Frequency::Annual, 2.0).rate(), 0.0);
  // The message says non-negative, not positive, because time 0 is accepted when the factor is 1.
  expect_cv_error([] { (void)implied<double>(1.0, Compounding::Simple, Frequency::Annual, -0.5); },
                  CvErrorKind::InvalidValue, "Invalid value error: Non-negative time required");
  // AD numbers: t <= 0 gives the constant 0, which is no tape node.
  Tape::start_recording();
  // Recording is on so that a node could be made; its absence then shows that the result is a true
  // constant.
  const auto at_negative_time = implied<Dual>(1.0, Compounding::Simple, Frequency::Annual, -0.5);
  EXPECT_EQ(at_negative_time.rate().value(), 0.0);
  EXPECT_FALSE(at_negative_time.rate().has_node());
  Tape::stop_recording();
  // A positive span keeps the derivative with respect to the factor: d/dc (c - 1)/t = 1/t.
  const Dual near_one(make_fwd2(1.0 + 1e-13, 1.0));
  const auto rate = InterestRate<Dual>::implied_rate(near_one, DayCounter::Actual365, Compounding::Simple,
                                                     Frequency::Annual, 0.5);
  EXPECT_NEAR(d1_part(rate.rate().nested()), 2.0, 1e-12);
}

// Forward parts (first and second order) and the tape's adjoint against finite
// differences of the plain-number result, for every rule on both sides of one period.
TEST(InterestRate, AdDerivativesMatchFiniteDifferences) {
  for (const Compounding compounding : kAll) {
    // The semiannual period ends at 0.5, so 0.2 tests the first rule of the mixed kinds and the
    // later times the second.
    for (const double t : {0.2, 0.75, 5.0}) {
      SCOPED_TRACE(std::string(name(compounding)) + " t=" + std::to_string(t));
      const RateDefinition def = definition(compounding, Frequency::Semiannual);
      const double r = 0.042;
      const auto factor_of = [&](double x) { return InterestRate<double>(x, def).compound_factor(t); };

      // Both first-order directions are seeded with 1 on the same input, so the mixed part d12 is
      // the second derivative in the rate.
      const InterestRate<Dual> forward(Dual(make_fwd2(r, 1.0, 1.0)), def);
      const Dual factor = forward.compound_factor(t);
      EXPECT_NEAR(value(factor), factor_of(r), 1e-15);
      EXPECT_NEAR(d1_part(factor.nested()), central_difference(factor_of, r), 1e-7);
      EXPECT_NEAR(d12_part(factor.nested()), second_difference(factor_of, r), 1e-4);

      Tape::start_recording();
      // The mark is set before the leaf is created, so the backward pass to the mark reaches the
      // leaf and fills its adjoint.
      Tape::set_mark();
      const Dual leaf = r;
      const Dual discount = InterestRate<Dual>(leaf, def).discount_factor(t);
      discount.backward_to_mark();
      const auto discount_of = [&](double x) { return InterestRate<double>(x, def).discount_factor(t); };
      EXPECT_NEAR(v_part(leaf.adjoint()), central_difference(discount_of, r), 1e-7);
      Tape::stop_recording();

      // The inverse is differentiated at the factor belonging to r, so its value must return r.
      // For the simple rule at t = 0.2 the slope is 1 / 0.2 = 5.
      const double c = factor_of(r);
      const auto rate_of = [&](double x) {
        return InterestRate<double>::implied_rate(x, DayCounter::Actual365, compounding, Frequency::Semiannual, t)
            .rate();
      };
      const auto implied_rate = InterestRate<Dual>::implied_rate(Dual(make_fwd2(c, 1.0)), DayCounter::Actual365,
                                                                 compounding, Frequency::Semiannual, t);
      EXPECT_NEAR(value(implied_rate.rate()), r, 1e-13);
      EXPECT_NEAR(d1_part(implied_rate.rate().nested()), central_difference(rate_of, c), 1e-6);
    }
  }
}

}  // namespace
}  // namespace corvane
