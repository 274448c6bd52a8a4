/*
 * Pins a piecewise-sigma rate model to closed forms, first its basic functions of time, then the
 * bond, numeraire and forward built on them. The plain-number tests build models over one shared
 * flat 3% curve, so expected values can be written with exp(-0.03 t). The later tests take the
 * function values from the model itself and check only how they are combined, so they lean on the
 * earlier ones. The last test runs one templated pricing path over double and over Dual, and
 * compares the recorded derivatives with finite differences.
 */
#include "models/lgm/lgm_components.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>

#include "math/scalar_testing.hpp"
#include "rates/discount_term_structure.hpp"
#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

const Date kToday(2025, 1, 15);
// The first pillar is the curve's own date, where the factor is 1, so a factor list needs five
// entries of which four are free.
const std::vector<Date> kPillars = {kToday, Date(2026, 1, 15), Date(2030, 1, 15), Date(2035, 1, 15),
                                    Date(2055, 1, 15)};

// A flat curve at the continuously compounded rate, pillars at whole years of Actual365.
template <Scalar T>
DiscountTermStructure<T> curve_of(const std::vector<T>& factors) {
  return DiscountTermStructure<T>(kPillars, factors, DayCounter::Actual365, Interpolator::LogLinear, true);
}

// Times come from the day counter the curve uses, so the log factors lie on one straight line.
// Log-linear interpolation then gives exp(-rate t) between pillars too, which the tests at times
// such as 2.5 and 7 rely on.
std::vector<double> flat_factors(double rate) {
  std::vector<double> factors;
  for (const Date d : kPillars) factors.push_back(std::exp(-rate * DayCounter(DayCounter::Actual365).year_fraction(kToday, d)));
  return factors;
}

// Must stay below kToday and kPillars: namespace-scope objects are initialised in order of
// definition, and building this curve reads both.
const DiscountTermStructure<double> kFlat = curve_of<double>(flat_factors(0.03));

// The default schedule starts at 1.0, not 0, so the tests also cover times before the first
// pillar.
LgmRateModel<double> model(double lambda, std::vector<std::pair<double, double>> schedule = {{1.0, 0.01}, {2.0, 0.02}}) {
  return LgmRateModel<double>::new_piecewise(lambda, std::move(schedule), kFlat);
}

TEST(LgmRateModel, ModelFunctionsMatchTheirClosedForms) {
  for (const double lambda : {0.03, -0.02, 1e-9}) {
    SCOPED_TRACE(lambda);
    const auto m = model(lambda);
    for (const double t : {0.5, 1.0, 1.5, 2.0, 3.0}) {
      // The first sigma also covers times before its own pillar, and the second takes over at
      // exactly 2.0.
      const double sigma = t < 2.0 ? 0.01 : 0.02;
      // With lambda 1e-9, 1 - exp(-lambda t) would cancel about eight leading digits; expm1 keeps
      // the reference accurate enough for this tolerance.
      EXPECT_NEAR(m.H(t), -std::expm1(-lambda * t) / lambda, 3e-14 * t);
      EXPECT_NEAR(m.alpha(t), sigma * std::exp(lambda * t), 1e-17);
    }
    // The first piece runs from 0 to the second pillar, the last from there to t.
    const auto piece = [&](double a, double b) { return std::exp(2 * lambda * a) * std::expm1(2 * lambda * (b - a)) / (2 * lambda); };
    // For tiny lambda the value at 3.0 is about 6e-4, so this absolute tolerance asks for roughly
    // 14 correct digits.
    const double tolerance = 1e-17;
    EXPECT_NEAR(m.zeta(3.0), 0.01 * 0.01 * piece(0.0, 2.0) + 0.02 * 0.02 * piece(2.0, 3.0), tolerance);
    EXPECT_NEAR(m.zeta(1.5), 0.01 * 0.01 * piece(0.0, 1.5), tolerance);
    EXPECT_EQ(m.zeta(0.0), 0.0);
    EXPECT_EQ(m.zeta(-1.0), 0.0);
  }
}

TEST(LgmRateModel, NegligibleLambdaUsesTheZeroReversionLimits) {
  // The cutoff lies between the two values tried: 1e-15 counts as negligible, 1e-14 does not.
  const auto m = model(1e-15);
  ASSERT_TRUE(m.lambda_negligible());
  EXPECT_FALSE(model(1e-14).lambda_negligible());
  EXPECT_EQ(m.H(2.5), 2.5);
  EXPECT_EQ(m.alpha(0.5), 0.01);
  EXPECT_EQ(m.alpha(1.0), 0.01);
  EXPECT_EQ(m.alpha(1.5), 0.01);
  EXPECT_EQ(m.alpha(2.0), 0.02);
  EXPECT_EQ(m.alpha(-1.0), 0.01);
  // The first sigma accrues over two years, not one, because it reaches back to 0: 0.0001 * 2 +
  // 0.0004 * 1 = 0.0006.
  EXPECT_DOUBLE_EQ(m.zeta(3.0), 0.01 * 0.01 * 2.0 + 0.02 * 0.02 * 1.0);
}

// (1 - e^(-lambda t)) / lambda loses its digits as lambda falls; the model keeps them, so
// every function is continuous through the negligible threshold.
TEST(LgmRateModel, SmallLambdaKeepsItsDigitsAndMeetsTheLimit) {
  const auto limit = model(0.0);
  // The last value sits just above 1e-14, which the previous test shows is not negligible, so it
  // exercises the general formulas right beside the limit.
  for (const double lambda : {1e-6, 1e-10, 1.0001e-14}) {
    SCOPED_TRACE(lambda);
    const auto m = model(lambda);
    const double t = 30.0;
    const double y = lambda * t;
    // The largest y is 1e-6 * 30 = 3e-5, where the first omitted term, y^4/120, is about 7e-21 and
    // so far below rounding.
    EXPECT_NEAR(m.H(t), t * (1.0 - y / 2.0 + y * y / 6.0 - y * y * y / 24.0), 1e-15 * t);
    // A small lambda raises the variance by a relative amount of about lambda t, so the bound has
    // to grow with lambda; at 1e-6 it is 1.2e-4.
    EXPECT_NEAR(m.zeta(t), limit.zeta(t), std::max(1e-15, 4.0 * lambda * t) * limit.zeta(t));
    EXPECT_NEAR(m.instantaneous_forward_rate(0.01, 5.0, 10.0), limit.instantaneous_forward_rate(0.01, 5.0, 10.0),
                std::max(1e-16, 20.0 * lambda));
  }
}

TEST(LgmRateModel, BondsAndNumeraireOnAFlatCurve) {
  const double lambda = 0.05;
  const auto m = model(lambda);
  // A bond at its own maturity is worth 1 whatever the factor, hence the arbitrary 0.7.
  EXPECT_NEAR(m.P_discount(0.7, 3.0, 3.0), 1.0, 1e-15);
  EXPECT_EQ(m.numeraire(0.7, 0.0), 1.0);
  const double x = 0.004, t = 2.5, maturity = 7.0;
  const double h_t = m.H(t), h_m = m.H(maturity), z = m.zeta(t);
  const double expected =
      std::exp(-0.03 * (maturity - t)) * std::exp(-(h_m - h_t) * x - 0.5 * (h_m * h_m - h_t * h_t) * z);
  EXPECT_NEAR(m.P_discount(x, t, maturity), expected, 1e-14);
  EXPECT_NEAR(m.numeraire(x, t), std::exp(h_t * x + 0.5 * h_t * h_t * z) / std::exp(-0.03 * t), 1e-14);
}

// The short rate of the model is the curve's short forward at T, not a rate over [0, T].
TEST(LgmRateModel, TheInstantaneousForwardIsTheCurvesShortRate) {
  const auto m = model(0.05);
  EXPECT_NEAR(m.instantaneous_forward_rate(0.0, 0.0, 10.0), 0.03, 1e-8);
  EXPECT_NEAR(m.instantaneous_forward_rate(0.0, 0.0, 0.0), 0.03, 1e-8);
  const double e = std::exp(-0.05 * 10.0);
  // The expected value is -d/dT of the log bond price: differentiating H(T) gives e^(-lambda T),
  // which multiplies both the factor and the H(T) zeta(t) term. At time 0 with a zero factor both
  // vanish, leaving the curve's 0.03.
  EXPECT_NEAR(m.instantaneous_forward_rate(0.002, 4.0, 10.0), 0.03 + e * 0.002 + e * m.H(10.0) * m.zeta(4.0), 1e-8);
}

TEST(LgmRateModel, CurveFailuresPassUnchanged) {
  const auto m = model(0.05);
  EXPECT_THROW(m.P_discount(0.0, -1.0, 2.0), CvError);
  EXPECT_THROW(m.numeraire(0.0, -0.5), CvError);
  EXPECT_THROW(m.instantaneous_forward_rate(0.0, 1.0, -2.0), CvError);
}

TEST(LgmRateModel, NewPiecewiseRefusesBadSchedulesAndParameters) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double lambda;
    std::vector<std::pair<double, double>> schedule;
    std::string message;
  } cases[] = {
      {0.03, {}, "LgmRateModel: sigma schedule cannot be empty"},
      {0.03, {{1.0, 0.01}, {1.0, 0.02}}, "LgmRateModel: sigma schedule times must be strictly increasing"},
      {0.03, {{2.0, 0.01}, {1.0, 0.02}}, "LgmRateModel: sigma schedule times must be strictly increasing"},
      {0.03, {{0.0, 0.01}, {nan, 0.02}}, "LgmRateModel: sigma schedule times must be strictly increasing"},
      {nan, {{0.0, 0.01}}, "LgmRateModel: lambda must be finite, got NaN"},
      {-INFINITY, {{0.0, 0.01}}, "LgmRateModel: lambda must be finite, got -inf"},
      {0.03, {{0.0, 0.01}, {1.0, INFINITY}}, "LgmRateModel: sigma must be finite, got inf"},
  };
  // Each case has a single fault, so its message does not depend on the order of the checks. The
  // NaN time is reported as an ordering fault, since no comparison with NaN holds.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    expect_cv_error([&] { (void)model(c.lambda, c.schedule); }, CvErrorKind::InvalidValue,
                    "Invalid value error: " + c.message);
  }
  // The first time may be negative or well after 0, and sigma may be negative; only ordering and
  // finiteness are refused.
  EXPECT_NO_THROW((void)model(0.03, {{-5.0, 0.01}}));
  EXPECT_NO_THROW((void)model(0.03, {{7.0, -0.01}}));
}

// Inputs: lambda, sigma_0, sigma_1, the curve's factors after the first, the factor x.
constexpr std::size_t kFactors = 4;

// The input holds eight numbers: indices 0 to 2 are lambda and the sigmas, 3 to 6 the curve
// factors, 7 the factor x. Today's discount factor stays a constant 1 and gets no sensitivity.
template <Scalar T>
T through_the_model(std::span<const T> in, int which) {
  std::vector<T> factors = {T(1.0)};
  for (std::size_t i = 0; i < kFactors; ++i) factors.push_back(in[3 + i]);
  const auto curve = curve_of<T>(factors);
  const auto domestic = LgmRateModel<T>::new_piecewise(in[0], {{0.0, in[1]}, {3.0, in[2]}}, curve);
  const T& x = in[3 + kFactors];
  // Time 4 falls between the pillars near 1 and 5 years, and 12 between those near 10 and 30, so
  // the bond depends on all four free factors while the numeraire depends on the first two. Time 4
  // also lies past the sigma change at 3, bringing in both sigmas.
  return which == 0 ? domestic.P_discount(x, 4.0, 12.0) : domestic.numeraire(x, 4.0);
}

TEST(LgmComponents, SensitivitiesMatchCentralDifferences) {
  std::vector<double> point = {0.04, 0.011, 0.013};
  const auto factors = flat_factors(0.025);
  // Skips today's factor, which through_the_model supplies itself; the order of these appends must
  // match the indices it reads.
  point.insert(point.end(), factors.begin() + 1, factors.end());
  point.push_back(0.006);
  for (const int which : {0, 1}) {
    SCOPED_TRACE(which);
    expect_sensitivities_match_finite_differences(
        [&](std::span<const double> in) { return through_the_model<double>(in, which); },
        [&](std::span<const Dual> in) { return through_the_model<Dual>(in, which); }, point, 2e-7);
  }
}

}  // namespace
}  // namespace corvane
