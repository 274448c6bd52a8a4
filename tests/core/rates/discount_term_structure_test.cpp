#include "rates/discount_term_structure.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "math/interpolation/log_linear.hpp"
#include "rate_conventions/interest_rate.hpp"
#include "support/expect_cv_error.hpp"
#include "support/expect_try_discount_read.hpp"
#include "support/finite_difference.hpp"
#include "support/query_outcome.hpp"

namespace corvane {
namespace {

const Date kRef(2025, 1, 1);
// Actual365 puts these at exactly t = 0, 1 and 2.
const std::vector<Date> kDates = {kRef, kRef + 365, kRef + 730};
const std::vector<double> kFactors = {1.0, 0.9, 0.85};

template <Scalar T>
DiscountTermStructure<T> make_curve(Interpolator interpolator, bool extrapolate = true,
                                    std::vector<double> factors = kFactors) {
  std::vector<T> dfs(factors.begin(), factors.end());
  return DiscountTermStructure<T>(kDates, std::move(dfs), DayCounter::Actual365, interpolator, extrapolate);
}

template <class T>
class DiscountTermStructureTest : public ::testing::Test {
 protected:
  // Plain-number queries leave the tape alone; Dual ones record on a fresh tape.
  void SetUp() override { Tape::start_recording(); }
  void TearDown() override { Tape::stop_recording(); }
};
using ScalarTypes = ::testing::Types<double, Dual>;
TYPED_TEST_SUITE(DiscountTermStructureTest, ScalarTypes);

TYPED_TEST(DiscountTermStructureTest, InterpolatesAtBetweenAndBeyondPillars) {
  using T = TypeParam;
  // Natural spline through (0, 1), (1, 0.9), (2, 0.85): the middle second derivative is
  // 6 ((-0.05) - (-0.1)) / 4 = 0.075, so mid-segment values sit 0.075 * 0.375 / 6 off
  // the chord, and beyond t = 2 the last cubic continues.
  const double bend = 0.075 * 0.375 / 6.0;
  const struct {
    Interpolator interpolator;
    double t;
    double expected;
  } cases[] = {
      {Interpolator::Linear, 1.0, 0.9},
      {Interpolator::Linear, 0.5, 0.95},
      {Interpolator::Linear, 1.5, 0.875},
      {Interpolator::Linear, 2.5, 0.825},
      {Interpolator::LogLinear, 1.0, 0.9},
      {Interpolator::LogLinear, 0.5, std::sqrt(0.9)},
      {Interpolator::LogLinear, 1.5, std::sqrt(0.9 * 0.85)},
      {Interpolator::LogLinear, 2.5, 0.85 * std::sqrt(0.85 / 0.9)},
      {Interpolator::CubicSpline, 2.0, 0.85},
      {Interpolator::CubicSpline, 0.5, 0.95 - bend},
      {Interpolator::CubicSpline, 1.5, 0.875 - bend},
      {Interpolator::CubicSpline, 2.5, 0.825 + bend},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_text(c.interpolator)) + " t=" + std::to_string(c.t));
    const auto curve = make_curve<T>(c.interpolator);
    EXPECT_NEAR(value(curve.discount_factor_from_time(c.t)), c.expected, 1e-14);
  }
}

TYPED_TEST(DiscountTermStructureTest, DatesAreMeasuredWithTheCurveDayCounter) {
  using T = TypeParam;
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::LogLinear, Interpolator::CubicSpline}) {
    SCOPED_TRACE(std::string(to_text(interpolator)));
    const auto curve = make_curve<T>(interpolator);
    const Date date = kRef + 500;
    EXPECT_EQ(value(curve.discount_factor(date)), value(curve.discount_factor_from_time(500.0 / 365.0)));
    EXPECT_EQ(value(curve.discount_factor(kDates[1])), 0.9);
  }
}

TYPED_TEST(DiscountTermStructureTest, ReferenceDateAndTimeZeroGiveExactlyOneWithoutATapeNode) {
  using T = TypeParam;
  const auto curve = make_curve<T>(Interpolator::CubicSpline);
  const std::size_t before = Tape::size();
  const T at_date = curve.discount_factor(kRef);
  const T at_zero = curve.discount_factor_from_time(0.0);
  EXPECT_EQ(value(at_date), 1.0);
  EXPECT_EQ(value(at_zero), 1.0);
  EXPECT_EQ(Tape::size(), before);
}

TYPED_TEST(DiscountTermStructureTest, QueriesOutsideTheCurveFail) {
  using T = TypeParam;
  const auto closed = make_curve<T>(Interpolator::Linear, false);
  expect_cv_error([&] { (void)closed.discount_factor_from_time(2.5); }, CvErrorKind::Interpolation,
                  "Interpolation error: Extrapolation is not enabled, and the provided value is outside the range.");
  // The straight line through (1, 0.5) and (2, 0.25) reaches zero at t = 3.
  const auto open = make_curve<T>(Interpolator::Linear, true, {1.0, 0.5, 0.25});
  expect_cv_error([&] { (void)open.discount_factor_from_time(4.0); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Interpolated discount factor must be finite and positive, got -0.25 at time 4.0");
  expect_cv_error([&] { (void)closed.discount_factor(kRef - 1); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Date needs to be greater than reference date");
  expect_cv_error([&] { (void)closed.discount_factor_from_time(-0.01); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Time must be non-negative");
  // A forward under a compounding with no periods in a year would be a rate of nothing.
  expect_cv_error([&] { (void)closed.forward_rate(kDates[0], kDates[1], Compounding::Compounded, Frequency::Once); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: Compounding Compounded requires a frequency with periods in a year, got Once");
}

// The non-throwing read answers where the throwing one does, with its bits, and refuses
// each time the throwing one refuses, which still raises its error.
TYPED_TEST(DiscountTermStructureTest, TheNonThrowingReadAgreesWithTheThrowingOne) {
  using T = TypeParam;
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::LogLinear, Interpolator::CubicSpline}) {
    SCOPED_TRACE(std::string(to_text(interpolator)));
    const auto open = make_curve<T>(interpolator);
    for (const double t : {0.0, 0.5, 1.0, 1.5, 2.0, 3.0}) {
      SCOPED_TRACE(t);
      expect_try_read_found(open, t);
    }
    EXPECT_EQ(value(*open.try_discount_factor_from_time(0.0)), 1.0);
    const auto closed = make_curve<T>(interpolator, false);
    expect_try_read_found(closed, 2.0);
    expect_try_read_refused(closed, 2.0 + 1e-12, CvErrorKind::Interpolation,
                            "Interpolation error: Extrapolation is not enabled, and the provided value is outside "
                            "the range.");
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
      double t;
      CvErrorKind kind;
      std::string text;
    } refused[] = {
        {-0.01, CvErrorKind::InvalidValue, "Invalid value error: Time must be non-negative"},
        {-inf, CvErrorKind::InvalidValue, "Invalid value error: Time must be non-negative"},
        {inf, CvErrorKind::Interpolation, "Interpolation error: Interpolation point must be finite, got inf"},
        {std::nan(""), CvErrorKind::Interpolation, "Interpolation error: Interpolation point must be finite, got nan"},
    };
    for (const auto& c : refused) {
      SCOPED_TRACE(c.t);
      expect_try_read_refused(open, c.t, c.kind, c.text);
    }
  }
  // The straight line through (1, 0.5) and (2, 0.25) reaches zero at t = 3: the factor is
  // computed, then refused.
  const auto steep = make_curve<T>(Interpolator::Linear, true, {1.0, 0.5, 0.25});
  expect_try_read_found(steep, 2.9);
  expect_try_read_refused(steep, 4.0, CvErrorKind::InvalidValue,
                          "Invalid value error: Interpolated discount factor must be finite and positive, got -0.25 "
                          "at time 4.0");
  expect_try_read_refused(steep, 3.0, CvErrorKind::InvalidValue,
                          "Invalid value error: Interpolated discount factor must be finite and positive, got 0.0 "
                          "at time 3.0");
}

TYPED_TEST(DiscountTermStructureTest, ForwardRatesComeFromDiscountFactorRatios) {
  using T = TypeParam;
  const auto curve = make_curve<T>(Interpolator::LogLinear);
  EXPECT_NEAR(value(curve.forward_rate(kDates[1], kDates[2], Compounding::Continuous, Frequency::Annual)),
              std::log(0.9 / 0.85), 1e-14);
  EXPECT_NEAR(value(curve.forward_rate(kDates[0], kDates[1], Compounding::Simple, Frequency::Annual)), 1.0 / 0.9 - 1.0,
              1e-14);
  // Beyond the last pillar the log-linear forward stays that of the last segment.
  EXPECT_NEAR(value(curve.forward_rate(kDates[2], kDates[2] + 365, Compounding::Continuous, Frequency::Annual)),
              std::log(0.9 / 0.85), 1e-12);
  const double p = value(curve.discount_factor_from_time(0.5));
  const double p_end = value(curve.discount_factor_from_time(0.5 + 1e-6));
  EXPECT_NEAR(value(curve.forward_rate_from_time(0.5, 0.5)), (p / p_end - 1.0) / 1e-6, 1e-12);
  EXPECT_NEAR(value(curve.forward_rate_from_time(1.0, 2.0)), 0.9 / 0.85 - 1.0, 1e-14);
  // The discount-factor curve takes a reversed span as given.
  EXPECT_NEAR(value(curve.forward_rate_from_time(2.0, 1.0)), (0.85 / 0.9 - 1.0) / -1.0, 1e-14);
}

TEST(DiscountTermStructure, ForwardOverAnEmptySpanIsZero) {
  const auto curve = make_curve<double>(Interpolator::Linear);
  EXPECT_EQ(curve.forward_rate(kDates[1], kDates[1], Compounding::Continuous, Frequency::Annual), 0.0);
}

TEST(DiscountTermStructure, PillarsAreSortedByDate) {
  const DiscountTermStructure<double> curve({Date(2025, 7, 1), Date(2025, 1, 1)}, {0.98, 1.0 + 1e-13},
                                            DayCounter::Actual360, Interpolator::Linear, true);
  EXPECT_EQ(curve.reference_date(), Date(2025, 1, 1));
  EXPECT_EQ(curve.discount_factors().front(), 1.0 + 1e-13);  // kept, not replaced by 1
  EXPECT_EQ(curve.pillar_times().back(), 181.0 / 360.0);
  const auto nodes = curve.nodes();
  ASSERT_TRUE(nodes.has_value());
  ASSERT_EQ(nodes->size(), 2u);
  EXPECT_EQ((*nodes)[1], std::make_pair(Date(2025, 7, 1), 0.98));
}

TEST(DiscountTermStructure, RefusesPillarsItCannotInterpolate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Date d0(2025, 1, 30);
  const struct {
    const char* name;
    std::vector<Date> dates;
    std::vector<double> factors;
    DayCounter day_counter;
    std::string text;
  } cases[] = {
      {"lengths differ", {d0, d0 + 1, d0 + 2}, {1.0, 0.99}, DayCounter::Actual365,
       "Dates and discount_factors need to have the same size"},
      {"empty", {}, {}, DayCounter::Actual365, "Discount curve needs at least two pillars, got 0"},
      {"single pillar", {d0}, {1.0}, DayCounter::Actual365, "Discount curve needs at least two pillars, got 1"},
      {"first factor off by 1e-11", {d0, d0 + 9}, {1.0 + 1e-11, 0.99}, DayCounter::Actual365,
       "First discount factor needs to be 1.0"},
      {"earliest date not at 1", {d0 + 9, d0}, {1.0, 0.99}, DayCounter::Actual365,
       "First discount factor needs to be 1.0"},
      {"repeated date", {d0, d0 + 9, d0 + 9}, {1.0, 0.99, 0.98}, DayCounter::Actual365,
       "Discount curve pillar dates must differ, got 2025-02-08 twice"},
      {"same 30/360 time", {d0, d0 + 59, d0 + 60}, {1.0, 0.99, 0.98}, DayCounter::Thirty360,
       "Discount curve pillar times must increase strictly, got 0.16666666666666666 at 2025-03-31"},
      {"zero factor", {d0, d0 + 9}, {1.0, 0.0}, DayCounter::Actual365,
       "Discount factors must be finite and positive, got 0.0 at 2025-02-08"},
      {"NaN factor", {d0, d0 + 9}, {1.0, nan}, DayCounter::Actual365,
       "Discount factors must be finite and positive, got NaN at 2025-02-08"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error(
        [&] { DiscountTermStructure<double>(c.dates, c.factors, c.day_counter, Interpolator::LogLinear, true); },
        CvErrorKind::InvalidValue, "Invalid value error: " + c.text);
  }
}

// d DF(t) / d DF_i of the curve's own pillars, after put_pillars_on_tape, against central
// differences of rebuilt plain curves.
TEST(DiscountTermStructure, DualSensitivitiesToPillarsMatchFiniteDifferences) {
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::LogLinear, Interpolator::CubicSpline}) {
    for (const double t : {0.5, 1.0, 1.5, 2.5}) {
      SCOPED_TRACE(std::string(to_text(interpolator)) + " t=" + std::to_string(t));
      Tape::start_recording();
      auto curve = make_curve<Dual>(interpolator);
      curve.put_pillars_on_tape();
      const Dual df = curve.discount_factor_from_time(t);
      df.backward_to_mark();
      for (std::size_t i = 1; i < kFactors.size(); ++i) {
        const double fd = central_difference(
            [&](double x) {
              std::vector<double> bumped = kFactors;
              bumped[i] = x;
              return make_curve<double>(interpolator, true, bumped).discount_factor_from_time(t);
            },
            kFactors[i]);
        EXPECT_NEAR(v_part(curve.discount_factors()[i].adjoint()), fd, 1e-8) << "pillar " << i;
      }
      Tape::stop_recording();
    }
  }
}

TEST(DiscountTermStructure, LinearAndLogLinearQueriesRecordOneNode) {
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::LogLinear}) {
    SCOPED_TRACE(std::string(to_text(interpolator)));
    Tape::start_recording();
    auto curve = make_curve<Dual>(interpolator);
    curve.put_pillars_on_tape();
    const std::size_t before = Tape::size();
    (void)curve.discount_factor(kRef + 400);
    EXPECT_EQ(Tape::size(), before + 1);
    Tape::stop_recording();
  }
}

// A plain curve's log-linear queries take their own path (segment logs kept from
// construction); they must give the bits of the interpolation scheme and of the same curve
// over Dual, or a pricer would see its value move with the number type it runs on.
TEST(DiscountTermStructure, LogLinearQueriesGiveTheSchemesBitsInDoubleAndDual) {
  std::vector<Date> dates = {kRef};
  std::vector<double> factors = {1.0};
  for (int i = 1; i <= 30; ++i) {
    const int days = 7 * i * i + 3 * i;
    dates.push_back(kRef + days);
    factors.push_back(std::exp(-(0.02 + 0.001 * (i % 7)) * days / 360.0));
  }
  const DiscountTermStructure<double> plain(dates, factors, DayCounter::Actual360, Interpolator::LogLinear, true);
  Tape::start_recording();
  const DiscountTermStructure<Dual> dual(dates, std::vector<Dual>(factors.begin(), factors.end()),
                                         DayCounter::Actual360, Interpolator::LogLinear, true);
  std::vector<double> times;
  for (const Date& d : dates) times.push_back((d - kRef) / 360.0);
  // Every 13th day over the pillars and a year past the last, landing on pillars too.
  for (std::int64_t day = 1; day <= dates.back() - kRef + 365; day += 13) {
    const Date date = kRef + day;
    SCOPED_TRACE(date.to_string());
    const double scheme = LogLinearInterpolator<double>::interpolate((date - kRef) / 360.0, times, factors, true);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(plain.discount_factor(date)), std::bit_cast<std::uint64_t>(scheme));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(dual.discount_factor(date).value()), std::bit_cast<std::uint64_t>(scheme));
  }
  Tape::stop_recording();
}

// The plain queries of an AD curve must give its Dual answers' value parts to the bit, and
// fail where they fail with the same text: over every scheme, on irregular pillars, on the
// reference date, between and on pillars, beyond the last, before the first and outside a
// closed curve, for discount factors and forward rates alike; and still after the factors
// were rebuilt on the tape from the quotes.
TEST(DiscountTermStructure, PlainQueriesGiveTheDualValuesBitForBitWithTheSameErrors) {
  std::vector<Date> dates = {kRef};
  std::vector<double> factors = {1.0};
  for (int i = 1; i <= 12; ++i) {
    const int days = 11 * i * i + 5 * i;
    dates.push_back(kRef + days);
    factors.push_back(std::exp(-(0.015 + 0.002 * (i % 5)) * days / 360.0));
  }
  const std::vector<std::vector<double>> moves(factors.size() - 1, std::vector<double>{-0.4, 0.3});
  const auto check_queries = [&](const ADCurveElement& curve) {
    for (std::int64_t day = -3; day <= dates.back() - kRef + 400; day += 17) {
      const Date date = kRef + day;
      SCOPED_TRACE(date.to_string());
      EXPECT_EQ(query_outcome([&] { return curve.plain_discount_factor(date); }),
                query_outcome([&] { return curve.discount_factor(date).value(); }));
      for (const auto& [compounding, frequency] :
           {std::pair{Compounding::Simple, Frequency::Quarterly}, std::pair{Compounding::Compounded, Frequency::Annual},
            std::pair{Compounding::Continuous, Frequency::Annual},
            std::pair{Compounding::Compounded, Frequency::Once}}) {
        const Date end = date + 91;
        EXPECT_EQ(query_outcome([&] { return curve.plain_forward_rate(date, end, compounding, frequency); }),
                  query_outcome([&] { return curve.forward_rate(date, end, compounding, frequency).value(); }));
      }
    }
  };
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::LogLinear, Interpolator::CubicSpline}) {
    for (const bool extrapolate : {true, false}) {
      SCOPED_TRACE(std::string(to_text(interpolator)) + (extrapolate ? " open" : " closed"));
      auto curve = DiscountTermStructure<Dual>(dates, std::vector<Dual>(factors.begin(), factors.end()),
                                               DayCounter::Actual360, interpolator, extrapolate)
                       .with_pillar_values({Dual(0.031), Dual(0.034)})
                       .with_pillar_labels({"Q_1", "Q_2"})
                       .with_ift_sensitivities(moves);
      check_queries(curve);
      Tape::start_recording();
      curve.put_pillars_on_tape();
      check_queries(curve);
      curve.put_factors_on_tape();
      check_queries(curve);
      Tape::stop_recording();
    }
  }
  // A straight line that crosses zero beyond the last pillar fails in both.
  const auto steep = make_curve<Dual>(Interpolator::Linear, true, {1.0, 0.5, 0.25});
  EXPECT_EQ(query_outcome([&] { return steep.plain_discount_factor(kRef + 1500); }),
            query_outcome([&] { return steep.discount_factor(kRef + 1500).value(); }));
  EXPECT_NE(query_outcome([&] { return steep.plain_discount_factor(kRef + 1500); }).index(), 0u);
}

// Within 1e-12 of a unit factor the AD rate goes through the formula (a tiny rate, an empty
// span allowed) where the plain InterestRate answers 0: the plain forward follows the AD one.
TEST(DiscountTermStructure, PlainForwardFromACompoundFollowsTheAdRateAtAUnitFactor) {
  for (const double compound : {1.0 + 5e-13, 1.0, 1.0 - 3e-13, 1.02, 0.0, std::nan("")}) {
    for (const double t : {0.25, 2.0, 0.0, -0.5}) {
      for (const Compounding compounding : {Compounding::Simple, Compounding::Compounded, Compounding::Continuous}) {
        SCOPED_TRACE(std::to_string(compound - 1.0) + " over " + std::to_string(t));
        EXPECT_EQ(query_outcome([&] {
                    return plain_forward_rate_from_compound(compound, DayCounter::Actual360, compounding,
                                                            Frequency::Semiannual, t);
                  }),
                  query_outcome([&] {
                    return InterestRate<Dual>::implied_rate(Dual::constant(compound), DayCounter::Actual360,
                                                            compounding, Frequency::Semiannual, t)
                        .rate()
                        .value();
                  }));
      }
    }
  }
  EXPECT_GT(plain_forward_rate_from_compound(1.0 + 5e-13, DayCounter::Actual360, Compounding::Simple,
                                             Frequency::Annual, 0.25),
            0.0);
}

DiscountTermStructure<Dual> bootstrapped_curve() {
  return make_curve<Dual>(Interpolator::LogLinear)
      .with_pillar_values({Dual(0.03), Dual(0.035)})
      .with_pillar_labels({"OIS_SOFR_1Y", "OIS_SOFR_2Y"});
}

TEST(DiscountTermStructure, IftSensitivitiesRebuildDiscountFactorsOnThePillarValues) {
  Tape::start_recording();
  auto curve = std::move(bootstrapped_curve()).with_ift_sensitivities({{0.5, 1e-17}, {-0.25, -1.5}});
  // A pricing context holds the curve as an element and puts its pillars on the tape through it.
  ADCurveElement& element = curve;
  ASSERT_NE(element.ift_sensitivities(), nullptr);
  EXPECT_EQ((*element.ift_sensitivities())[1][1], -1.5);
  element.put_pillars_on_tape();
  const auto pillars = element.pillars();
  ASSERT_TRUE(pillars.has_value());
  ASSERT_EQ(pillars->size(), 2u);
  EXPECT_EQ((*pillars)[0].first, "OIS_SOFR_1Y");
  const Dual& q0 = (*pillars)[0].second;
  const Dual& q1 = (*pillars)[1].second;

  const Dual df1 = curve.discount_factors()[1];
  EXPECT_EQ(value(df1), 0.9);
  df1.backward_to_mark();
  EXPECT_EQ(v_part(q0.adjoint()), 0.5);
  EXPECT_EQ(v_part(q1.adjoint()), 0.0);  // 1e-17 is below the cut-off

  Tape::start_recording();
  curve.put_pillars_on_tape();
  const auto again = curve.pillars();
  const Dual df = curve.discount_factor(kDates[2]);
  EXPECT_EQ(value(df), 0.85);
  df.backward_to_mark();
  EXPECT_EQ(v_part((*again)[0].second.adjoint()), -0.25);
  EXPECT_EQ(v_part((*again)[1].second.adjoint()), -1.5);
  Tape::stop_recording();
}

// The valuation road's factors on the tape must report exactly the derivatives of the
// quotes on the tape: the same sums in the same order, a cut-off entry and a factor no
// quote moves included, over queries that hit every segment and the extrapolation.
TEST(DiscountTermStructure, FactorsOnTheTapeReportTheQuotesDerivativesBitForBit) {
  const std::vector<Date> dates = {kRef, kRef + 91, kRef + 365, kRef + 730, kRef + 1461};
  const std::vector<std::vector<double>> matrix = {{-0.23, 1e-17, 0.0, 0.0},
                                                   {0.0, 0.0, 0.0, 0.0},
                                                   {-0.11, -0.97, -1.9, 3e-3},
                                                   {0.07, -0.31, -2.2, -3.7}};
  const auto make = [&] {
    return DiscountTermStructure<Dual>(dates, {1.0, 0.99, 0.96, 0.92, 0.85}, DayCounter::Actual365,
                                       Interpolator::LogLinear, true)
        .with_pillar_values({Dual(0.041), Dual(0.039), Dual(0.037), Dual(0.036)})
        .with_pillar_labels({"Q_3M", "Q_1Y", "Q_2Y", "Q_4Y"})
        .with_ift_sensitivities(matrix);
  };
  const auto price = [](const DiscountTermStructure<Dual>& c) {
    Dual total = Dual::constant(0.0);
    for (const int days : {30, 91, 200, 365, 500, 900, 1461, 2000}) total = total + c.discount_factor(kRef + days) * 1e6;
    return total;
  };
  auto on_quotes = make();
  auto on_factors = make();

  Tape::start_recording();
  Tape::set_mark();
  on_quotes.put_pillars_on_tape();
  const Dual expected_price = price(on_quotes);
  expected_price.backward_to_mark();
  std::vector<double> expected;
  const auto quote_pillars = on_quotes.pillars();
  for (const auto& [label, q] : *quote_pillars) expected.push_back(v_part(q.adjoint()));

  Tape::start_recording();
  Tape::set_mark();
  ADCurveElement& element = on_factors;
  element.put_factors_on_tape();
  const Dual actual_price = price(on_factors);
  actual_price.backward_to_mark();
  std::vector<double> actual = {42.0};  // appended after what the caller holds
  element.add_pillar_sensitivities(actual);
  Tape::stop_recording();

  EXPECT_EQ(value(actual_price), value(expected_price));
  ASSERT_EQ(actual.size(), expected.size() + 1);
  EXPECT_EQ(actual[0], 42.0);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[i + 1]), std::bit_cast<std::uint64_t>(expected[i])) << "quote " << i;
  }
  EXPECT_NE(expected[3], 0.0);

  // Back on the quotes, the curve reports through their adjoints again.
  Tape::start_recording();
  Tape::set_mark();
  element.put_pillars_on_tape();
  price(on_factors).backward_to_mark();
  std::vector<double> again;
  element.add_pillar_sensitivities(again);
  Tape::stop_recording();
  EXPECT_EQ(again, expected);
}

// Once a rewind has reached the factors' leaves (the whole tape, or only the last of them
// with new nodes recorded in their slots), their adjoints are gone: reading the sensitivities
// must fail as a discarded number's adjoint does, not read whatever the slots now hold.
TEST(DiscountTermStructure, FactorSensitivitiesFailOnceTheLeavesWereRewound) {
  const auto make = [] {
    return DiscountTermStructure<Dual>({kRef, kRef + 365, kRef + 730}, {1.0, 0.96, 0.92}, DayCounter::Actual365,
                                       Interpolator::LogLinear, true)
        .with_pillar_values({Dual(0.04), Dual(0.041)})
        .with_pillar_labels({"Q_1Y", "Q_2Y"})
        .with_ift_sensitivities({{-0.96, 0.0}, {-0.5, -1.8}});
  };
  const struct {
    const char* name;
    void (*rewind)(std::size_t leaves_start);
  } cases[] = {
      {"tape restarted", [](std::size_t) { Tape::start_recording(); }},
      {"last leaf rewound and its slot reused",
       [](std::size_t leaves_start) {
         Tape::rewind_to(leaves_start + 1);
         for (int i = 0; i < 3; ++i) (void)Dual(1.0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto curve = make();
    Tape::start_recording();
    Tape::set_mark();
    const std::size_t leaves_start = Tape::size();
    curve.put_factors_on_tape();
    curve.discount_factor(kRef + 500).backward_to_mark();
    std::vector<double> live;
    curve.add_pillar_sensitivities(live);
    EXPECT_NE(live[1], 0.0);
    c.rewind(leaves_start);
    std::vector<double> out;
    expect_cv_error([&] { curve.add_pillar_sensitivities(out); }, CvErrorKind::NodeNotIndexed,
                    CvError::node_not_indexed().what());
    Tape::stop_recording();
  }
}

// A valuation reads a few factors of a curve put on the tape by factors; each becomes a
// leaf when first read. Valuations one after another on the same curve, each reading other
// segments, must report what a fresh curve reports, and a leaf made before a rewind must
// not be read after it even when a later leaf is live.
TEST(DiscountTermStructure, FactorsReadByEachValuationReportAsOnAFreshCurve) {
  const std::vector<Date> dates = {kRef, kRef + 91, kRef + 365, kRef + 730, kRef + 1461};
  const auto make = [&] {
    return DiscountTermStructure<Dual>(dates, {1.0, 0.99, 0.96, 0.92, 0.85}, DayCounter::Actual365,
                                       Interpolator::LogLinear, true)
        .with_pillar_values({Dual(0.041), Dual(0.039), Dual(0.037), Dual(0.036)})
        .with_pillar_labels({"Q_3M", "Q_1Y", "Q_2Y", "Q_4Y"})
        .with_ift_sensitivities({{-0.23, 0.0, 0.0, 0.0},
                                 {-0.1, -0.95, 0.0, 0.0},
                                 {-0.11, -0.97, -1.9, 3e-3},
                                 {0.07, -0.31, -2.2, -3.7}});
  };
  const auto sensitivities = [](DiscountTermStructure<Dual>& curve, std::vector<int> days) {
    Tape::start_recording();
    Tape::set_mark();
    curve.put_factors_on_tape();
    Dual total = Dual::constant(0.0);
    for (const int d : days) total = total + curve.discount_factor(kRef + d) * 1e6;
    total.backward_to_mark();
    std::vector<double> out;
    curve.add_pillar_sensitivities(out);
    Tape::stop_recording();
    return out;
  };
  const std::vector<std::vector<int>> valuations = {{500}, {30, 2000}, {200}, {500, 91}};
  auto reused = make();
  for (const auto& days : valuations) {
    SCOPED_TRACE(days.size());
    auto fresh = make();
    const std::vector<double> expected = sensitivities(fresh, days);
    const std::vector<double> actual = sensitivities(reused, days);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(expected[i])) << "quote " << i;
    }
  }

  // Every moved factor is a leaf to one who reads them all.
  Tape::start_recording();
  reused.put_factors_on_tape();
  const std::vector<Dual>& factors = reused.discount_factors();
  EXPECT_FALSE(factors[0].has_node());
  for (std::size_t i = 1; i < factors.size(); ++i) EXPECT_TRUE(factors[i].has_node()) << i;
  EXPECT_EQ(value(factors[3]), 0.92);
  Tape::stop_recording();

  // The first leaf rewound, a later one live.
  auto curve = make();
  Tape::start_recording();
  Tape::set_mark();
  curve.put_factors_on_tape();
  const std::size_t before = Tape::size();
  (void)curve.discount_factor(kRef + 30);
  Tape::rewind_to(before);
  const Dual later = curve.discount_factor(kRef + 2000);
  later.backward_to_mark();
  std::vector<double> out;
  expect_cv_error([&] { curve.add_pillar_sensitivities(out); }, CvErrorKind::NodeNotIndexed,
                  CvError::node_not_indexed().what());
  Tape::stop_recording();
}

TEST(DiscountTermStructure, LabelsAreSortedOnceByTheirBytes) {
  struct Case {
    std::vector<std::string> labels;
    std::vector<std::size_t> order;
    bool distinct;
  };
  const std::vector<Case> cases = {
      {{"SOFR_1Y", "SOFR_10Y", "SOFR_2Y"}, {1, 0, 2}, true},
      {{"b", "a", "b"}, {1, 0, 2}, false},  // ties keep their list order
      {{"a", "B", "\xe9"}, {1, 0, 2}, true},  // bytes above 127 sort last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.labels[0] + c.labels[1] + c.labels[2]);
    const auto curve = make_curve<Dual>(Interpolator::LogLinear).with_pillar_labels(c.labels);
    const ADCurveElement& element = curve;
    EXPECT_EQ(std::vector<std::size_t>(element.sorted_label_order().begin(), element.sorted_label_order().end()),
              c.order);
    EXPECT_EQ(element.labels_distinct(), c.distinct);
    ASSERT_NE(element.pillar_label_list(), nullptr);
    EXPECT_EQ(*element.pillar_label_list(), c.labels);
  }
  const auto unlabelled = make_curve<Dual>(Interpolator::LogLinear);
  EXPECT_EQ(static_cast<const ADCurveElement&>(unlabelled).pillar_label_list(), nullptr);
  EXPECT_TRUE(static_cast<const ADCurveElement&>(unlabelled).sorted_label_order().empty());
}

TEST(DiscountTermStructure, PillarBuilderStepsCheckTheirSizes) {
  expect_cv_error([] { (void)make_curve<Dual>(Interpolator::Linear).with_pillar_values({}); },
                  CvErrorKind::InvalidValue, "Invalid value error: Pillar values cannot be empty");
  expect_cv_error(
      [] {
        (void)make_curve<Dual>(Interpolator::Linear).with_pillar_values({Dual(0.1), Dual(0.2), Dual(0.3)})
            .with_pillar_labels({"a", "b"});
      },
      CvErrorKind::InvalidValue, "Invalid value error: Pillar labels need to have the same size as the exposed pillar values");
  expect_cv_error([] { (void)std::move(bootstrapped_curve()).with_pillar_values({Dual(0.1)}); },
                  CvErrorKind::InvalidValue, "Invalid value error: Pillar values need to have the same size as pillar labels");
  expect_cv_error([] { (void)std::move(bootstrapped_curve()).with_ift_sensitivities({{0.5, 0.1}}); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: IFT sensitivities need one row per discount factor after the first (2), got 1");
  expect_cv_error([] { (void)std::move(bootstrapped_curve()).with_ift_sensitivities({{0.5, 0.1}, {0.2}}); },
                  CvErrorKind::InvalidValue,
                  "Invalid value error: IFT sensitivity row 1 needs one entry per pillar value (2), got 1");
  expect_cv_error([] { (void)make_curve<Dual>(Interpolator::Linear).with_ift_sensitivities({{0.5}, {0.1}}); },
                  CvErrorKind::InvalidValue, "Invalid value error: IFT sensitivities need pillar values");

  // Labels on the discount factors themselves when there are no pillar values.
  const auto labelled = make_curve<Dual>(Interpolator::Linear).with_pillar_labels({"d0", "d1", "d2"});
  EXPECT_EQ(labelled.pillars()->size(), 3u);
  EXPECT_FALSE(make_curve<Dual>(Interpolator::Linear).with_pillar_values({Dual(0.1)}).pillars().has_value());
}

}  // namespace
}  // namespace corvane
