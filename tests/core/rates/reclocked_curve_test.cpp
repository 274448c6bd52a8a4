#include "rates/reclocked_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ad/tape.hpp"
#include "rates/discount_term_structure.hpp"
#include "support/expect_cv_error.hpp"
#include "support/expect_try_discount_read.hpp"
#include "utils/internal_fault.hpp"

namespace corvane {
namespace {
namespace reclocked_curve_test {

const Date kToday(2025, 1, 15);

// Pillars a few months apart, so that the days read below fall between them and the
// interpolation, not a stored factor, answers.
DiscountTermStructure<double> curve_on(DayCounter day_counter) {
  return DiscountTermStructure<double>({kToday, Date(2025, 6, 30), Date(2026, 3, 2), Date(2028, 2, 29)},
                                       {1.0, 0.982, 0.951, 0.87}, day_counter, Interpolator::LogLinear, true);
}

// A time on the Actual/365 clock reads the curve on the day it stands for, whatever the
// curve's own count: each whole day n / 365 gives the curve's factor at that date.
TEST(ReclockedCurve, AClockTimeReadsTheCurveOnTheDayItStandsFor) {
  const Date days[] = {Date(2025, 3, 31), Date(2026, 2, 28), Date(2026, 3, 1), Date(2027, 12, 31)};
  for (const DayCounter own : DayCounter::kAll) {
    SCOPED_TRACE(std::string(own.name()));
    const DiscountTermStructure<double> curve = curve_on(own);
    const ReclockedCurve<double> on_clock(curve, DayCounter::Actual365);
    EXPECT_EQ(on_clock.day_counter(), DayCounter::Actual365);
    EXPECT_EQ(on_clock.reference_date(), kToday);
    for (const Date d : days) {
      SCOPED_TRACE(d.to_string());
      const double t = static_cast<double>(d - kToday) / 365.0;
      EXPECT_NEAR(on_clock.discount_factor_from_time(t), curve.discount_factor(d), 1e-15);
      EXPECT_EQ(on_clock.discount_factor(d), curve.discount_factor(d));
    }
  }
}

// Between two days a count that is not a number of days moves linearly: half a day after
// the 28th of February, 30/360 is half way to its 1st of March, two days of its count on.
TEST(ReclockedCurve, BetweenTwoDaysTheCurvesTimeMovesLinearly) {
  const DiscountTermStructure<double> curve = curve_on(DayCounter::Thirty360);
  const ReclockedCurve<double> on_clock(curve, DayCounter::Actual365);
  const double before = DayCounter(DayCounter::Thirty360).year_fraction(kToday, Date(2026, 2, 28));
  const double after = DayCounter(DayCounter::Thirty360).year_fraction(kToday, Date(2026, 3, 1));
  ASSERT_NEAR(after - before, 3.0 / 360.0, 1e-15);
  const double half_day_on = (static_cast<double>(Date(2026, 2, 28) - kToday) + 0.5) / 365.0;
  EXPECT_NEAR(on_clock.curve_time(half_day_on), 0.5 * (before + after), 1e-15);
  // Actual/360 has no such steps: a clock time is the same span in its year.
  const DiscountTermStructure<double> actual = curve_on(DayCounter::Actual360);
  EXPECT_NEAR(ReclockedCurve<double>(actual, DayCounter::Actual365).curve_time(1.3), 1.3 * 365.0 / 360.0, 1e-15);
}

// On the curve's own clock nothing is converted: every read is the curve's own, bit for bit,
// over the AD number too.
TEST(ReclockedCurve, OnTheCurvesOwnClockEveryReadIsTheCurves) {
  Tape::start_recording();
  const DiscountTermStructure<Dual> curve({kToday, Date(2026, 1, 15), Date(2027, 1, 15)},
                                          {Dual(1.0), Dual(0.97), Dual(0.93)}, DayCounter::Thirty360,
                                          Interpolator::LogLinear, true);
  const ReclockedCurve<Dual> same(curve, DayCounter::Thirty360);
  for (const double t : {0.3, 1.0, 1.7, 3.2}) {
    EXPECT_EQ(same.curve_time(t), t);
    EXPECT_EQ(same.discount_factor_from_time(t).value(), curve.discount_factor_from_time(t).value());
  }
  Tape::stop_recording();
  Tape::rewind_to_init();
}

TEST(ReclockedCurve, RefusesAClockOfNoWholeDaysAndATimeBeyondTheDates) {
  const DiscountTermStructure<double> curve = curve_on(DayCounter::ActualActual);
  EXPECT_THROW(ReclockedCurve<double>(curve, DayCounter::Thirty360), InternalFault);
  const ReclockedCurve<double> on_clock(curve, DayCounter::Actual365);
  expect_cv_error([&] { (void)on_clock.discount_factor_from_time(1e9); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Curve time 1e+09 lies beyond the dates a curve on ActualActual can measure");
  // A time that is not a number goes on to the curve, which has its own word for it.
  EXPECT_TRUE(std::isnan(on_clock.curve_time(std::nan(""))));
}

// The view's non-throwing read refuses a time beyond the dates as its own, and a time the
// curve refuses as the curve's; where the throwing read answers, it gives the same bits.
TEST(ReclockedCurve, TheNonThrowingReadAgreesWithTheThrowingOne) {
  const DiscountTermStructure<double> curve = curve_on(DayCounter::ActualActual);
  const ReclockedCurve<double> on_clock(curve, DayCounter::Actual365);
  EXPECT_EQ(on_clock.try_curve_time(1.3), on_clock.curve_time(1.3));
  EXPECT_EQ(on_clock.try_curve_time(1e9), std::nullopt);
  for (const double t : {0.0, 0.25, 1.3, 3.9, 12.0}) {
    SCOPED_TRACE(t);
    expect_try_read_found(on_clock, t);
  }
  expect_try_read_refused(on_clock, 1e9, CvErrorKind::InvalidValue,
                          "Invalid value error: Curve time 1e+09 lies beyond the dates a curve on ActualActual can "
                          "measure");
  expect_try_read_refused(on_clock, -0.1, CvErrorKind::InvalidValue, "Invalid value error: Time must be non-negative");
  expect_try_read_refused(on_clock, std::nan(""), CvErrorKind::Interpolation,
                          "Interpolation error: Interpolation point must be finite, got nan");
  // Over Dual, on the curve's own clock and on another.
  Tape::start_recording();
  const DiscountTermStructure<Dual> dual({kToday, Date(2026, 1, 15), Date(2027, 1, 15)},
                                         {Dual(1.0), Dual(0.97), Dual(0.93)}, DayCounter::Thirty360,
                                         Interpolator::LogLinear, false);
  for (const DayCounter clock : {DayCounter(DayCounter::Thirty360), DayCounter(DayCounter::Actual365)}) {
    SCOPED_TRACE(std::string(clock.name()));
    const ReclockedCurve<Dual> view(dual, clock);
    expect_try_read_found(view, 1.5);
    expect_try_read_refused(view, 2.5, CvErrorKind::Interpolation,
                            "Interpolation error: Extrapolation is not enabled, and the provided value is outside "
                            "the range.");
  }
  Tape::stop_recording();
  Tape::rewind_to_init();
}

}  // namespace reclocked_curve_test
}  // namespace
}  // namespace corvane
