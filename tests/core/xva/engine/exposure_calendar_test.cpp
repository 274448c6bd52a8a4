/*
 * Checks the dates on which exposure is measured: steps of a given frequency counted from the
 * evaluation date, closed by the horizon. The full list, the count and the test for a single step
 * are separate calls that must agree with one another. The count is also tried on horizons
 * thousands of years away.
 */
#include "xva/engine/exposure_calendar.hpp"

#include <gtest/gtest.h>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {

TEST(ExposureCalendar, DatesStepForwardFromTheEvaluationDateAndEndOnTheHorizon) {
  // A horizon that falls on a step is listed once, and one between steps is added as a final
  // shorter interval. With a horizon on or before the evaluation date, that date alone remains.
  const struct {
    const char* name;
    Date today;
    Frequency frequency;
    Date horizon;
    std::vector<Date> expected;
  } cases[] = {
      {"whole steps", Date(2025, 1, 15), Frequency::Quarterly, Date(2026, 1, 15),
       {Date(2025, 1, 15), Date(2025, 4, 15), Date(2025, 7, 15), Date(2025, 10, 15), Date(2026, 1, 15)}},
      {"an end off the calendar", Date(2025, 1, 15), Frequency::Quarterly, Date(2025, 11, 3),
       {Date(2025, 1, 15), Date(2025, 4, 15), Date(2025, 7, 15), Date(2025, 10, 15), Date(2025, 11, 3)}},
      {"an end a day after a step", Date(2025, 1, 15), Frequency::Monthly, Date(2025, 3, 16),
       {Date(2025, 1, 15), Date(2025, 2, 15), Date(2025, 3, 15), Date(2025, 3, 16)}},
      {"an end a day before a step", Date(2025, 1, 15), Frequency::Monthly, Date(2025, 3, 14),
       {Date(2025, 1, 15), Date(2025, 2, 15), Date(2025, 3, 14)}},
      // Each step from the evaluation date: the 31st comes back after the short months.
      {"month ends", Date(2025, 1, 31), Frequency::Monthly, Date(2025, 5, 31),
       {Date(2025, 1, 31), Date(2025, 2, 28), Date(2025, 3, 31), Date(2025, 4, 30), Date(2025, 5, 31)}},
      {"weeks", Date(2025, 1, 15), Frequency::Biweekly, Date(2025, 2, 20),
       {Date(2025, 1, 15), Date(2025, 1, 29), Date(2025, 2, 12), Date(2025, 2, 20)}},
      {"once", Date(2025, 1, 15), Frequency::Once, Date(2030, 6, 1), {Date(2025, 1, 15), Date(2030, 6, 1)}},
      {"a horizon today", Date(2025, 1, 15), Frequency::Monthly, Date(2025, 1, 15), {Date(2025, 1, 15)}},
      {"a horizon past", Date(2025, 1, 15), Frequency::Monthly, Date(2024, 6, 1), {Date(2025, 1, 15)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExposureCalendar calendar(c.today, c.frequency);
    EXPECT_EQ(calendar.dates_to(c.horizon), c.expected);
    EXPECT_EQ(calendar.count_to(c.horizon), c.expected.size());
    EXPECT_TRUE(calendar.is_step(c.today));
    // The last date is left out because it may be the horizon and not a step. Writing i + 1 on the
    // left avoids subtracting from an unsigned size.
    for (std::size_t i = 1; i + 1 < c.expected.size(); ++i) EXPECT_TRUE(calendar.is_step(c.expected[i]));
  }
}

TEST(ExposureCalendar, CountsFarHorizonsWithoutLayingThemOut) {
  const ExposureCalendar daily(Date(2025, 1, 15), Frequency::Daily);
  EXPECT_EQ(daily.count_to(Date(9999, 12, 31)), static_cast<std::uint64_t>(Date(9999, 12, 31) - Date(2025, 1, 15)) + 1);
  const ExposureCalendar monthly(Date(2025, 1, 31), Frequency::Monthly);
  // January 2025 to December 9999 is 7974 * 12 + 11 = 95,699 steps, and the evaluation date makes
  // 95,700. The horizon is the 31st, itself a step, so it adds nothing.
  EXPECT_EQ(monthly.count_to(Date(9999, 12, 31)), (9999 - 2025) * 12 + 11 + 1);
  // November has no 31st, so the step falls on the 30th and the 29th is not one.
  EXPECT_TRUE(monthly.is_step(Date(9999, 11, 30)));
  EXPECT_FALSE(monthly.is_step(Date(9999, 11, 29)));
}

TEST(ExposureCalendar, AFrequencyWithoutAStepIsRefused) {
  // The constructor refuses, so a calendar that cannot advance never exists.
  expect_cv_error([] { (void)ExposureCalendar(Date(2025, 1, 15), Frequency::NoFrequency); },
                  CvErrorKind::InvalidValue, "Invalid value error: XVA exposure frequency NoFrequency has no date step");
}

}  // namespace
}  // namespace corvane
