/*
 * Pins the Date value type down with tables of known dates, covering calendar fields,
 * construction, period and day arithmetic, parsing, month ends, nth weekdays and hashing. A Date
 * behaves as a signed count of days from 1970-01-01, and the tests move between that serial, the
 * year-month-day fields and text, expecting the routes to agree. Failures are checked for kind and
 * exact message, so rewording an error breaks these tests. Functions that come in throwing and
 * optional forms are run on the same rows, which keeps the two forms in step.
 */
#include "time/date.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "support/expect_cv_error.hpp"
#include "time/period.hpp"

namespace corvane {
namespace {


// Year 0 exists and directly follows year -1, so their serials -719528 and -719529 are neighbours.
// 2024-02-29 and 2023-03-01 are both day 60 (31+29 and 31+28+1), which catches a leap day counted
// in the wrong year. 1900 and 2000 differ only in February's length, 28 against 29.
TEST(Date, CalendarFieldsMatchTheProlepticGregorianCalendar) {
  const struct {
    Date date;
    std::int32_t serial;
    std::int32_t year;
    std::uint32_t month, day, day_of_year, days_in_month;
    Weekday weekday;
  } cases[] = {
      {Date(1970, 1, 1), 0, 1970, 1, 1, 1, 31, Weekday::Thursday},
      {Date(2024, 2, 29), 19782, 2024, 2, 29, 60, 29, Weekday::Thursday},
      {Date(2024, 12, 31), 20088, 2024, 12, 31, 366, 31, Weekday::Tuesday},
      {Date(2023, 3, 1), 19417, 2023, 3, 1, 60, 31, Weekday::Wednesday},
      {Date(2025, 11, 11), 20403, 2025, 11, 11, 315, 30, Weekday::Tuesday},
      {Date(1900, 2, 10), -25527, 1900, 2, 10, 41, 28, Weekday::Saturday},
      {Date(2000, 2, 10), 10997, 2000, 2, 10, 41, 29, Weekday::Thursday},
      {Date(0, 1, 1), -719528, 0, 1, 1, 1, 31, Weekday::Saturday},
      {Date(-1, 12, 31), -719529, -1, 12, 31, 365, 31, Weekday::Friday},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date.to_string());
    EXPECT_EQ(c.date.days_since_epoch(), c.serial);
    EXPECT_EQ(c.date.year(), c.year);
    EXPECT_EQ(c.date.month(), c.month);
    EXPECT_EQ(c.date.day(), c.day);
    EXPECT_EQ(c.date.day_of_year(), c.day_of_year);
    EXPECT_EQ(c.date.days_in_month(), c.days_in_month);
    EXPECT_EQ(c.date.weekday(), c.weekday);
  }
}

TEST(Date, RoundTripsEveryDayThroughItsFieldsAcrossCenturyBoundaries) {
  // Walks 1599-03-01 to 2401-03-01: every 100- and 400-year rule is crossed.
  Date d(1599, 3, 1);
  // Counted apart from the date, so a += 1 that skipped or repeated a day would make the two drift
  // apart.
  std::int32_t serial = d.days_since_epoch();
  while (d < Date(2401, 3, 1)) {
    // ASSERT stops at the first bad day; EXPECT would go on to report nearly 293,000 iterations.
    ASSERT_EQ(Date(d.year(), d.month(), d.day()), d);
    ASSERT_EQ(d.days_since_epoch(), serial);
    d += 1;
    ++serial;
  }
}

// A default-constructed Date equals the first representable day, so null has no state of its own:
// whoever computes or parses -262143-01-01 holds a null date.
TEST(Date, NullDateIsTheFirstDayOfTheRange) {
  const Date null;
  EXPECT_TRUE(null.is_null());
  EXPECT_EQ(null, Date::min());
  EXPECT_EQ(null, Date(-262143, 1, 1));
  EXPECT_EQ(Date::max(), Date(262142, 12, 31));
  EXPECT_EQ(null.to_string(), "-262143-01-01");
  // The six-digit positive year prints with an explicit plus sign.
  EXPECT_EQ(Date::max().to_string(), "+262142-12-31");
  EXPECT_FALSE(Date(2024, 1, 1).is_null());
  EXPECT_EQ(Date::parse("-262143-01-01"), null);
}

// The message repeats the components as given, without zero padding: 2023-2-29, not 2023-02-29.
// The last two rows are real calendar days that lie one year beyond either end of the range.
TEST(Date, InvalidComponentsAreRejected) {
  const struct { std::int32_t y; std::uint32_t m, d; const char* text; } cases[] = {
      {2023, 2, 29, "Invalid value error: Invalid date: 2023-2-29"},
      {2024, 13, 1, "Invalid value error: Invalid date: 2024-13-1"},
      {2024, 4, 31, "Invalid value error: Invalid date: 2024-4-31"},
      {2024, 0, 1, "Invalid value error: Invalid date: 2024-0-1"},
      {2024, 1, 0, "Invalid value error: Invalid date: 2024-1-0"},
      {262143, 1, 1, "Invalid value error: Invalid date: 262143-1-1"},
      {-262144, 12, 31, "Invalid value error: Invalid date: -262144-12-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { (void)Date(c.y, c.m, c.d); }, CvErrorKind::InvalidValue, c.text);
  }
}

// Month and year steps move the month first and then cut the day to the length of the month
// reached: 2023-01-31 plus one month would be February 31 and becomes the 28th. Going back 13
// months from January 2024 must borrow two years, giving December 2022. Weeks and days are plain
// day counts and never clamp.
TEST(Date, AddingPeriodsClampsToTheEndOfShorterMonths) {
  const struct { Date start; Period p; Date expected; } cases[] = {
      {Date(2023, 1, 31), Period(1, TimeUnit::Months), Date(2023, 2, 28)},
      {Date(2024, 1, 31), Period(1, TimeUnit::Months), Date(2024, 2, 29)},
      {Date(2024, 2, 29), Period(1, TimeUnit::Years), Date(2025, 2, 28)},
      {Date(2024, 2, 29), Period(4, TimeUnit::Years), Date(2028, 2, 29)},
      {Date(2024, 3, 31), Period(-1, TimeUnit::Months), Date(2024, 2, 29)},
      {Date(2024, 5, 31), Period(-1, TimeUnit::Months), Date(2024, 4, 30)},
      {Date(2024, 1, 15), Period(-13, TimeUnit::Months), Date(2022, 12, 15)},
      {Date(2024, 3, 15), Period(2, TimeUnit::Weeks), Date(2024, 3, 29)},
      {Date(2024, 3, 1), Period(-3, TimeUnit::Days), Date(2024, 2, 27)},
      {Date(2024, 3, 1), Period(0, TimeUnit::Years), Date(2024, 3, 1)},
      {Date(1, 1, 31), Period(-1, TimeUnit::Months), Date(0, 12, 31)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start.to_string() + " + " + c.p.to_string());
    EXPECT_EQ(c.start + c.p, c.expected);
    EXPECT_EQ(c.start.advance(c.p.length(), c.p.units()), c.expected);
    // An optional compared with a Date is equal only when it holds that date, so an empty result
    // fails here too.
    EXPECT_EQ(c.start.try_advance(c.p.length(), c.p.units()), c.expected);
    // Subtracting the negated period must land on the same day, clamping included.
    EXPECT_EQ(c.start - (-c.p), c.expected);
  }
}

TEST(Date, DayArithmeticAndDifferences) {
  Date d(2024, 2, 28);
  EXPECT_EQ(d + 2, Date(2024, 3, 1));
  EXPECT_EQ(Date(2024, 3, 1) - d, 2);
  EXPECT_EQ(d - Date(2024, 3, 1), -2);
  EXPECT_EQ(Date(2024, 3, 1) - Date(2024, 2, 1), 29);
  // February 28 is day 59 of the year, so taking 59 days away lands on the last day of the year
  // before.
  d -= 59;
  EXPECT_EQ(d, Date(2023, 12, 31));
  EXPECT_LT(Date(2023, 12, 31), Date(2024, 1, 1));
  // The two numbers are the distances from 1970-01-01 to the last and first days, so the
  // difference spans the full range.
  EXPECT_EQ(Date::max() - Date::min(), 95026236 + 96465292);
}

TEST(Date, ArithmeticLeavingTheRangeIsAnErrorNotAnOverflow) {
  const std::string prefix = "Invalid value error: Date out of range: advancing ";
  expect_cv_error([] { (void)(Date::max() + 1); }, CvErrorKind::InvalidValue,
                  prefix + "+262142-12-31 by 1D");
  expect_cv_error([] { (void)(Date::min() - 1); }, CvErrorKind::InvalidValue,
                  prefix + "-262143-01-01 by -1D");
  // The serial of 2024-01-01 is positive, so adding INT64_MAX to it would overflow even 64 bits;
  // the amount has to be checked before the sum is formed.
  expect_cv_error([] { (void)(Date(2024, 1, 1) + INT64_MAX); }, CvErrorKind::InvalidValue,
                  prefix + "2024-01-01 by 9223372036854775807D");
  // INT64_MIN has no 64-bit negation, so this subtraction cannot simply be turned into an
  // addition, and the message carries the amount unchanged.
  expect_cv_error([] { (void)(Date(2024, 1, 1) - INT64_MIN); }, CvErrorKind::InvalidValue,
                  prefix + "2024-01-01 by -9223372036854775808D");
  // 12 x 2^31 months does not fit 32 bits; the result must still be a clean error.
  expect_cv_error([] { (void)(Date(2024, 1, 1) + Period(INT32_MAX, TimeUnit::Years)); },
                  CvErrorKind::InvalidValue, prefix + "2024-01-01 by 2147483647Y");
  // The negated length 2147483648 appears in the message although it does not fit a Period.
  // Subtraction therefore has to negate in a wider type; the unary minus of Period would throw a
  // PeriodOperation error instead.
  expect_cv_error([] { (void)(Date(2024, 1, 1) - Period(INT32_MIN, TimeUnit::Weeks)); },
                  CvErrorKind::InvalidValue, prefix + "2024-01-01 by 2147483648W");
  expect_cv_error([] { (void)Date::from_days_since_epoch(95026237); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Date out of range: 95026237 days from 1970-01-01");
  // December 262142 is the last month there is, so a month step into it must still succeed.
  EXPECT_EQ(Date(262142, 11, 30) + Period(1, TimeUnit::Months), Date(262142, 12, 30));
}

TEST(Date, TryAdvanceIsNoneExactlyWhereAdvanceLeavesTheRange) {
  // The last row moves by -2^41 days, whose low 32 bits are all zero: narrowed to 32 bits it would
  // look like no move at all and wrongly succeed.
  const struct { Date start; std::int64_t n; TimeUnit unit; bool in_range; } cases[] = {
      {Date::max(), 1, TimeUnit::Days, false},
      {Date::max(), 0, TimeUnit::Years, true},
      {Date::min(), -1, TimeUnit::Weeks, false},
      {Date(262142, 11, 30), 1, TimeUnit::Months, true},
      {Date(262142, 12, 1), 1, TimeUnit::Months, false},
      {Date(2024, 1, 1), INT64_MAX, TimeUnit::Days, false},
      {Date(2024, 1, 1), INT32_MAX, TimeUnit::Years, false},
      {Date(2024, 1, 1), -(std::int64_t{1} << 41), TimeUnit::Days, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start.to_string() + " by " + std::to_string(c.n));
    const std::optional<Date> moved = c.start.try_advance(c.n, c.unit);
    // Must be an ASSERT, because the branch below dereferences the optional.
    ASSERT_EQ(moved.has_value(), c.in_range);
    if (c.in_range) {
      EXPECT_EQ(*moved, c.start.advance(c.n, c.unit));
    } else {
      EXPECT_THROW((void)c.start.advance(c.n, c.unit), CvError);
    }
  }
}

// try_parse reads as parse does, and answers none exactly where parse throws.
TEST(Date, TryParseAnswersNoneExactlyWhereParseFails) {
  // %B also takes the short name Sep, and %j places day 060 of a leap year on February 29. A
  // weekday that contradicts the date is refused (2024-02-29 is a Thursday, not a Monday), as are
  // leftover characters such as a trailing space and formats that leave the day undetermined.
  const struct {
    std::string text;
    std::string format;
    std::optional<Date> expected;
  } cases[] = {
      {"2024-02-29", "%Y-%m-%d", Date(2024, 2, 29)},
      {"-5-07-31", "%Y-%m-%d", Date(-5, 7, 31)},
      {"5 Sep 2024", "%e %B %Y", Date(2024, 9, 5)},
      {"2024 060", "%Y %j", Date(2024, 2, 29)},
      {"1Y6M", "%Y-%m-%d", std::nullopt},
      {"2023-02-29", "%Y-%m-%d", std::nullopt},
      {"2024-01-01 ", "%Y-%m-%d", std::nullopt},
      {"2024-01", "%Y-%m-%d", std::nullopt},
      {"", "%Y-%m-%d", std::nullopt},
      {"Mon 2024-02-29", "%a %F", std::nullopt},
      {"2024-01", "%Y-%m", std::nullopt},
      {"2024-01-01", "%Y-%m-%Q", std::nullopt},
      {"Jan", "%-b", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " | " + c.format);
    EXPECT_EQ(Date::try_parse(c.text, c.format), c.expected);
    if (c.expected) {
      EXPECT_EQ(Date::parse(c.text, c.format), *c.expected);
    } else {
      EXPECT_THROW((void)Date::parse(c.text, c.format), CvError);
    }
  }
  // Without a format argument the text is read as year-month-day.
  EXPECT_EQ(Date::try_parse("2025-01-02"), Date(2025, 1, 2));
  expect_cv_error([] { (void)Date::parse("2023-02-29"); }, CvErrorKind::DateParsing,
                  "Date parsing error: input is out of range");
  expect_cv_error([] { (void)Date::parse("2024-01-01", "%Y-%m-%Q"); }, CvErrorKind::DateParsing,
                  "Date parsing error: bad or unsupported format string");
}

TEST(Date, EndOfMonth) {
  EXPECT_EQ(Date(2023, 2, 10).end_of_month(), Date(2023, 2, 28));
  EXPECT_EQ(Date(2000, 2, 10).end_of_month(), Date(2000, 2, 29));
  EXPECT_EQ(Date(1900, 2, 10).end_of_month(), Date(1900, 2, 28));
  EXPECT_EQ(Date(2024, 12, 31).end_of_month(), Date(2024, 12, 31));
  EXPECT_TRUE(Date(2000, 1, 1).is_leap_year());
  EXPECT_FALSE(Date(2100, 1, 1).is_leap_year());
}

// March 2024 begins on a Friday, so its first Wednesday is the 6th and the third is 6 + 14 = 20.
// September 2024 begins on a Sunday, which puts the first Sunday on the 1st and the first Saturday
// on the 7th.
TEST(Date, NthWeekdayOfAMonth) {
  const struct { std::int32_t n; Weekday w; std::uint32_t m; std::int32_t y; Date expected; } cases[] = {
      {3, Weekday::Wednesday, 3, 2024, Date(2024, 3, 20)},
      {1, Weekday::Monday, 1, 2024, Date(2024, 1, 1)},
      {4, Weekday::Thursday, 11, 2024, Date(2024, 11, 28)},
      {5, Weekday::Friday, 3, 2024, Date(2024, 3, 29)},
      {1, Weekday::Sunday, 9, 2024, Date(2024, 9, 1)},
      {1, Weekday::Saturday, 9, 2024, Date(2024, 9, 7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.to_string());
    EXPECT_EQ(Date::nth_weekday(c.n, c.w, c.m, c.y), c.expected);
  }
  // The Mondays of February 2023 are the 6th, 13th, 20th and 27th; a fifth must not spill into
  // March.
  expect_cv_error([] { (void)Date::nth_weekday(5, Weekday::Monday, 2, 2023); },
                  CvErrorKind::InvalidValue, "Invalid value error: valid date for nth weekday");
  expect_cv_error([] { (void)Date::nth_weekday(-1, Weekday::Monday, 2, 2023); },
                  CvErrorKind::InvalidValue, "Invalid value error: valid day for nth weekday");
  // A bad month is reported through the first day of that month, in the same words the Date
  // constructor uses.
  expect_cv_error([] { (void)Date::nth_weekday(1, Weekday::Monday, 13, 2023); },
                  CvErrorKind::InvalidValue, "Invalid value error: Invalid date: 2023-13-1");
}

TEST(Date, EqualDatesHashEqually) {
  std::unordered_set<Date> set{Date(2024, 1, 1), Date(2024, 1, 1), Date(2024, 1, 2)};
  EXPECT_EQ(set.size(), 2U);
  // A date reached by arithmetic must hash like one built from its fields.
  EXPECT_EQ(set.count(Date(2023, 12, 31) + 1), 1U);
}

}  // namespace
}  // namespace corvane
