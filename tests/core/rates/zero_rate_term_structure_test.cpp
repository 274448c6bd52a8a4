/*
 * Checks a curve that interpolates zero rates between dated pillars and derives discount factors
 * and forward rates from them. The shared three-pillar curve is read at, between and beyond its
 * pillars against values worked out by hand, and then through its throwing and non-throwing reads,
 * which must agree. Other tests move the curve to `Dual` numbers and compare its sensitivities
 * with finite differences. The rest cover what is refused: pillars the constructor cannot use,
 * times outside the curve, and records that do not read back into a valid curve.
 */
#include "rates/zero_rate_term_structure.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "support/expect_cv_error.hpp"
#include "support/expect_try_discount_read.hpp"
#include "support/json_tree.hpp"
#include "support/finite_difference.hpp"
#include "time/date_json.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::nlohmann_of;
using testing::tree_of;

const Date kAsOf(2025, 1, 1);
const RateDefinition kContinuous(DayCounter::Actual365, Compounding::Continuous, Frequency::Annual);
// Actual365 puts the pillars at exactly t = 1, 2 and 3.
const std::vector<Date> kNodes = {kAsOf + 365, kAsOf + 730, kAsOf + 1095};
// The rate climbs 0.01 over the first year between pillars and 0.005 over the second, so
// extrapolation before and after the pillars follows different slopes and a mix-up of the two
// would show.
const std::vector<double> kRates = {0.02, 0.03, 0.035};

// The rates are a parameter so that tests can bump one of them or force extreme values while
// dates, clock and rate definition stay fixed.
ZeroRateTermStructure<double> make_curve(Interpolator interpolator, bool extrapolate = true,
                                         std::vector<double> rates = kRates) {
  return ZeroRateTermStructure<double>(kAsOf, kNodes, std::move(rates), kContinuous, interpolator, extrapolate);
}

TEST(ZeroRateTermStructure, InterpolatesZeroRatesAtBetweenAndBeyondPillars) {
  // Natural spline through (1, 0.02), (2, 0.03), (3, 0.035): middle second derivative
  // 6 (0.005 - 0.01) / 4 = -0.0075, so mid-segment rates sit 0.0075 * 0.375 / 6 above the
  // chord and the continued last cubic bends the other way beyond t = 3.
  const double bend = 0.0075 * 0.375 / 6.0;
  // Linear extrapolation continues the end segments: 0.02 - 0.5 * 0.01 = 0.015 at t = 0.5, and
  // 0.035 + 0.5 * 0.005 = 0.0375 at t = 3.5. LogLinear is linear in the logarithm of the rate, so
  // half way between two pillars it gives their geometric mean.
  const struct {
    Interpolator interpolator;
    double t;
    double expected;
  } cases[] = {
      {Interpolator::Linear, 2.0, 0.03},
      {Interpolator::Linear, 1.5, 0.025},
      {Interpolator::Linear, 0.5, 0.015},
      {Interpolator::Linear, 3.5, 0.0375},
      {Interpolator::LogLinear, 1.5, std::sqrt(0.02 * 0.03)},
      {Interpolator::LogLinear, 2.5, std::sqrt(0.03 * 0.035)},
      {Interpolator::CubicSpline, 1.5, 0.025 + bend},
      {Interpolator::CubicSpline, 2.5, 0.0325 + bend},
      {Interpolator::CubicSpline, 3.5, 0.0375 - bend},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_text(c.interpolator)) + " t=" + std::to_string(c.t));
    const auto curve = make_curve(c.interpolator);
    EXPECT_NEAR(curve.zero_rate_from_time(c.t), c.expected, 1e-15);
    // The factor follows from the interpolated rate, not from interpolated factors: Linear at t =
    // 1.5 gives exp(-0.025 * 1.5), about 0.9632.
    EXPECT_NEAR(curve.discount_factor_from_time(c.t), std::exp(-c.expected * c.t), 1e-15);
  }
}

TEST(ZeroRateTermStructure, DiscountFactorsFollowTheRateDefinition) {
  const Date one_year = kAsOf + 365;
  // All three rows read 5% at t = 2. Semiannual compounding has 2 * 2 = 4 periods at 0.05 / 2 =
  // 0.025 each, hence the power -4, and the continuous factor is exp(-0.05 * 2).
  const struct {
    Compounding compounding;
    Frequency frequency;
    double expected;
  } cases[] = {
      {Compounding::Simple, Frequency::Annual, 1.0 / (1.0 + 0.05 * 2.0)},
      {Compounding::Compounded, Frequency::Semiannual, std::pow(1.025, -4.0)},
      {Compounding::Continuous, Frequency::Annual, std::exp(-0.1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(name(c.compounding)));
    // A single pillar is a flat curve, before and after it.
    const ZeroRateTermStructure<double> flat(kAsOf, {one_year}, {0.05},
                                             RateDefinition(DayCounter::Actual365, c.compounding, c.frequency),
                                             Interpolator::Linear, true);
    EXPECT_NEAR(flat.discount_factor_from_time(2.0), c.expected, 1e-15);
    // The pillar is at t = 1, so this read lies before it. The rate must come back exactly, since
    // with a single pillar there is no slope to apply.
    EXPECT_EQ(flat.zero_rate_from_time(0.25), 0.05);
  }
}

TEST(ZeroRateTermStructure, ForwardRatesByDateAndByTime) {
  const auto curve = make_curve(Interpolator::Linear);
  // exp(-0.03 * 2) / exp(-0.02) = exp(-0.04): the continuous forward over [1, 2] is 4%.
  EXPECT_NEAR(curve.forward_rate(kNodes[0], kNodes[1], Compounding::Continuous, Frequency::Annual), 0.04, 1e-14);
  // The simple rate over the same year pays exp(0.04) - 1, about 4.08%. The read by time below
  // takes no compounding and gives the simple rate too.
  EXPECT_NEAR(curve.forward_rate(kNodes[0], kNodes[1], Compounding::Simple, Frequency::Annual), std::exp(0.04) - 1.0,
              1e-14);
  EXPECT_NEAR(curve.forward_rate_from_time(1.0, 2.0), std::exp(0.04) - 1.0, 1e-14);
  // A span of no length is widened by 1e-8 to give an instantaneous forward. The divisor is
  // written (1.0 + 1e-8) - 1.0 because rounding makes that differ slightly from 1e-8, and the
  // comparison is exact.
  const double p = curve.discount_factor_from_time(1.0);
  const double p_end = curve.discount_factor_from_time(1.0 + 1e-8);
  EXPECT_EQ(curve.forward_rate_from_time(1.0, 1.0), (p / p_end - 1.0) / ((1.0 + 1e-8) - 1.0));
  expect_cv_error([&] { (void)curve.forward_rate_from_time(1.0, 0.5); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Forward end time must not precede its start");
  // By date, equal start and end are refused, while the read by time accepts equal times and
  // refuses only an end before the start.
  expect_cv_error([&] { (void)curve.forward_rate(kNodes[1], kNodes[1], Compounding::Simple, Frequency::Annual); },
                  CvErrorKind::InvalidValue, "Invalid value error: Forward end date must follow its start");
}

TEST(ZeroRateTermStructure, QueriesOutsideTheCurveFail) {
  const auto closed = make_curve(Interpolator::Linear, false);
  // The first pillar is at t = 1, yet the discount factor at the reference date is 1 even with
  // extrapolation off. The zero rate at t = 0 has no such exception and is refused in the loop
  // below.
  EXPECT_EQ(closed.discount_factor_from_time(0.0), 1.0);
  EXPECT_EQ(closed.discount_factor(kAsOf), 1.0);
  EXPECT_EQ(closed.zero_rate_from_time(1.0), 0.02);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Negative zero passes the check for a non-negative time, so it fails as an extrapolation, just
  // as a plain zero would.
  for (const double t : {0.5, 3.5, -0.0}) {
    SCOPED_TRACE(t);
    expect_cv_error([&] { (void)closed.zero_rate_from_time(t); }, CvErrorKind::Interpolation,
                    "Interpolation error: Zero curve extrapolation is disabled");
  }
  // These times lie outside the pillars as well, so the error kind shows that the time itself is
  // checked before the range.
  for (const double t : {-1e-9, nan, inf}) {
    SCOPED_TRACE(t);
    expect_cv_error([&] { (void)closed.zero_rate_from_time(t); }, CvErrorKind::InvalidValue,
                    "Invalid value error: Zero curve time must be finite and non-negative");
  }
  expect_cv_error([&] { (void)closed.discount_factor(kAsOf - 1); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Zero curve time must be finite and non-negative");
  // 1 + r t = 1 - 0.6 * 2 < 0: no discount factor.
  const ZeroRateTermStructure<double> negative(kAsOf, {kAsOf}, {-0.6},
                                               RateDefinition(DayCounter::Actual365, Compounding::Simple, Frequency::Annual),
                                               Interpolator::Linear, true);
  // A pillar on the reference date, at t = 0, is accepted and makes the curve flat at -60%. Simple
  // discounting over two years would give 1 / (1 - 1.2) = -5, which is refused rather than
  // returned.
  expect_cv_error([&] { (void)negative.discount_factor_from_time(2.0); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Zero curve discount factor must be finite and positive");
}

// The non-throwing read answers where the throwing one does, with its bits, and refuses
// each time the throwing one refuses (the rate's own refusal of a rate extrapolated beyond
// any number included), which still raises its error; over plain numbers and Dual alike.
TEST(ZeroRateTermStructure, TheNonThrowingReadAgreesWithTheThrowingOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string bad_time = "Invalid value error: Zero curve time must be finite and non-negative";
  const std::string closed_text = "Interpolation error: Zero curve extrapolation is disabled";
  const std::string bad_factor = "Invalid value error: Zero curve discount factor must be finite and positive";
  // A rate of 1 over 1000 years discounts to exactly 0; rates climbing 5 a year reach no
  // number by t = 1e308.
  const auto high = make_curve(Interpolator::Linear, true, {1.0, 1.0, 1.0});
  const auto climbing = make_curve(Interpolator::Linear, true, {0.0, 5.0, 10.0});
  // The curves are generic parameters, so one body of checks runs over both number types. `open`
  // and `closed` differ only in the extrapolation flag.
  const auto check = [&](const auto& open, const auto& closed, const auto& high_curve, const auto& climbing_curve) {
    for (const double t : {0.0, 0.5, 1.0, 2.5, 3.5}) {
      SCOPED_TRACE(t);
      expect_try_read_found(open, t);
    }
    // The first and last pillars belong to the range, so both ends answer with extrapolation off.
    expect_try_read_found(closed, 1.0);
    expect_try_read_found(closed, 3.0);
    for (const double t : {0.5, 3.5}) expect_try_read_refused(closed, t, CvErrorKind::Interpolation, closed_text);
    for (const double t : {-1e-9, nan, inf}) expect_try_read_refused(open, t, CvErrorKind::InvalidValue, bad_time);
    // The same curve answers at t = 10, where exp(-10) is small but positive. At t = 1000,
    // exp(-1000) underflows to 0 and fails the check for a positive factor.
    expect_try_read_found(high_curve, 10.0);
    expect_try_read_refused(high_curve, 1000.0, CvErrorKind::InvalidValue, bad_factor);
    // The time is finite and passes its own check; 5 * 1e308 then overflows to infinity, so the
    // refusal comes from the rate and carries the rate's text.
    expect_try_read_refused(climbing_curve, 1e308, CvErrorKind::InvalidValue,
                            "Invalid value error: Interest rate must be finite, got inf");
  };
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::CubicSpline}) {
    SCOPED_TRACE(std::string(to_text(interpolator)));
    const auto open = make_curve(interpolator);
    const auto closed = make_curve(interpolator, false);
    check(open, closed, high, climbing);
    Tape::start_recording();
    // The conversion to `Dual` and the reads both happen while the tape records. The two extreme
    // curves stay Linear in either round, as they were built above the loop.
    check(open.to_dual(), closed.to_dual(), high.to_dual(), climbing.to_dual());
    Tape::stop_recording();
  }
}

TEST(ZeroRateTermStructure, RefusesPillarsItCannotInterpolate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each row breaks one rule, except the unordered one with a NaN, which breaks two to fix the
  // order of the checks. The NaN row starts on the reference date and still reaches the check on
  // rates, so a pillar on that date is allowed.
  const struct {
    const char* name;
    std::vector<Date> dates;
    std::vector<double> rates;
    DayCounter day_counter;
    Interpolator interpolator;
    std::string text;
  } cases[] = {
      {"empty", {}, {}, DayCounter::Actual365, Interpolator::Linear,
       "Zero curve needs matching non-empty dates and rates"},
      {"lengths differ", {kAsOf, kAsOf + 1}, {0.01}, DayCounter::Actual365, Interpolator::Linear,
       "Zero curve needs matching non-empty dates and rates"},
      {"repeated date", {kAsOf + 365, kAsOf + 365}, {0.01, 0.02}, DayCounter::Actual365, Interpolator::Linear,
       "Zero curve dates must increase strictly from the reference date"},
      {"before reference", {kAsOf - 1, kAsOf + 365}, {0.01, 0.02}, DayCounter::Actual365, Interpolator::Linear,
       "Zero curve dates must increase strictly from the reference date"},
      // Dates are checked before rates.
      {"unordered and NaN", {kAsOf + 365, kAsOf}, {nan, 0.02}, DayCounter::Actual365, Interpolator::Linear,
       "Zero curve dates must increase strictly from the reference date"},
      {"NaN rate", {kAsOf, kAsOf + 365}, {0.01, nan}, DayCounter::Actual365, Interpolator::Linear,
       "Zero curve rates must be finite"},
      {"same 30/360 time", {Date(2025, 3, 30), Date(2025, 3, 31)}, {0.01, 0.02}, DayCounter::Thirty360,
       Interpolator::Linear, "Zero curve pillar times must increase strictly"},
      {"negative rate under LogLinear", {kAsOf + 365, kAsOf + 730}, {-0.001, 0.02}, DayCounter::Actual365,
       Interpolator::LogLinear, "Zero curve rates must be positive under LogLinear interpolation, got -0.001"},
  };
  // The 30/360 row has dates that do increase, so it passes the check on dates and fails only once
  // they are turned into times. The last row is refused because LogLinear needs the logarithm of
  // each rate; a negative rate is accepted under Linear.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error(
        [&] {
          // The 30/360 case counts from the 30th, so that the 30th and the 31st of March fall together.
          const Date reference = c.day_counter == DayCounter::Thirty360 ? Date(2025, 1, 30) : kAsOf;
          ZeroRateTermStructure<double>(reference, c.dates, c.rates,
                                        RateDefinition(c.day_counter, Compounding::Continuous, Frequency::Annual),
                                        c.interpolator, true);
        },
        CvErrorKind::InvalidValue, "Invalid value error: " + c.text);
  }
}

TEST(ZeroRateTermStructure, DualRatesCarrySensitivitiesOfRatesAndDiscountFactors) {
  for (const Interpolator interpolator : {Interpolator::Linear, Interpolator::LogLinear, Interpolator::CubicSpline}) {
    for (const double t : {0.5, 1.5, 2.5, 3.5}) {
      SCOPED_TRACE(std::string(to_text(interpolator)) + " t=" + std::to_string(t));
      Tape::start_recording();
      // The conversion comes after recording starts, so that the rates are on the tape as inputs
      // and the factor can be traced back to them.
      const auto dual = make_curve(interpolator).to_dual();
      const Dual df = dual.discount_factor_from_time(t);
      EXPECT_NEAR(value(df), make_curve(interpolator).discount_factor_from_time(t), 1e-15);
      // The backward pass has to run before the adjoints of the rates are read in the loop below.
      df.backward_to_mark();
      for (std::size_t i = 0; i < kRates.size(); ++i) {
        // The reference value rebuilds a plain curve with only rate i moved, so under the spline
        // it also takes in how the whole curve bends with that rate.
        const double fd = central_difference(
            [&](double x) {
              std::vector<double> bumped = kRates;
              bumped[i] = x;
              return make_curve(interpolator, true, bumped).discount_factor_from_time(t);
            },
            kRates[i]);
        EXPECT_NEAR(v_part(dual.rates()[i].adjoint()), fd, 1e-8) << "rate " << i;
      }
      Tape::stop_recording();
    }
  }
}

// The keys stand in the order the writer gives them, without spaces, because the tests compare the
// written text with this string character by character.
const char* const kRecord =
    R"({"reference_date":"2025-01-01","dates":["2026-01-01","2027-01-01"],"rates":[0.02,0.03],)"
    R"("rate_definition":{"day_counter":"Actual365","compounding":"Continuous","frequency":"Annual"},)"
    R"("interpolator":"Linear","enable_extrapolation":false})";

TEST(ZeroRateTermStructure, RecordReadsAlikeFromJsonAndDictsAndWritesBack) {
  // The two readers take the same record by different routes, one from text and one from a tree of
  // values, and both must write back the same text.
  const auto from_text = read_json_text<ZeroRateTermStructure<double>>(kRecord);
  const auto from_dict = read_python_value<ZeroRateTermStructure<double>>(tree_of(nlohmann::ordered_json::parse(kRecord)));
  EXPECT_EQ(json_dump(write_json(from_text)), kRecord);  // six keys: no labels
  EXPECT_EQ(json_dump(write_json(from_dict)), kRecord);
  EXPECT_EQ(from_text.dates(), (std::vector<Date>{Date(2026, 1, 1), Date(2027, 1, 1)}));
  EXPECT_FALSE(from_text.enable_extrapolation());

  auto labelled = nlohmann::ordered_json::parse(kRecord);
  labelled["pillar_labels"] = {"1Y", "2Y"};
  const auto with_labels = read_python_value<ZeroRateTermStructure<double>>(tree_of(labelled));
  EXPECT_EQ(with_labels.pillar_labels(), (std::vector<std::string>{"1Y", "2Y"}));
  EXPECT_EQ(nlohmann_of(write_json(with_labels)), labelled);
  // A null for the labels reads as no labels at all, the same as leaving the key out.
  labelled["pillar_labels"] = nullptr;
  EXPECT_FALSE(read_python_value<ZeroRateTermStructure<double>>(tree_of(labelled)).pillar_labels().has_value());
}

TEST(ZeroRateTermStructure, BadRecordsFailWithTheReaderText) {
  // The good record is parsed afresh for each case, so one case's change does not carry over into
  // the next.
  auto record = [](auto change) {
    auto j = nlohmann::ordered_json::parse(kRecord);
    change(j);
    return j;
  };
  // Where the curve's own constructor refuses, its message is kept whole behind the reader's
  // prefix, and the error kind becomes Deserialization. With two fields missing, only the
  // interpolator is named.
  const struct {
    const char* name;
    nlohmann::ordered_json record;
    std::string text;
  } cases[] = {
      {"three labels for two rates", record([](auto& j) { j["pillar_labels"] = {"a", "b", "c"}; }),
       "Deserialization error: Invalid value error: Zero curve needs one label per pillar"},
      {"no interpolator nor flag", record([](auto& j) {
         j.erase("interpolator");
         j.erase("enable_extrapolation");
       }),
       "Deserialization error: missing field `interpolator`"},
      {"unordered dates", record([](auto& j) { j["dates"] = {"2027-01-01", "2026-01-01"}; }),
       "Deserialization error: Invalid value error: Zero curve dates must increase strictly from the reference date"},
      {"compounded once", record([](auto& j) {
         j["rate_definition"] = {{"day_counter", "Actual365"}, {"compounding", "Compounded"}, {"frequency", "Once"}};
       }),
       "Deserialization error: Compounding Compounded requires a frequency with periods in a year, got Once"},
      {"not a record", nlohmann::ordered_json(3), "Deserialization error: invalid type: integer `3`, expected struct ZeroRateCurveData"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)read_json_value<ZeroRateTermStructure<double>>(tree_of(c.record)); },
                    CvErrorKind::Deserialization, c.text);
  }
}

}  // namespace
}  // namespace corvane
