/*
 * Checks how each day-count convention turns a pair of dates into a signed day count and a year
 * fraction, and how conventions are read from and written to names and JSON. The convention tests
 * fill tables of Row and hand them to check_rows, which puts both results to the test for each
 * row. Expected fractions are written as the quotients or sums they come from, so a row shows its
 * own derivation.
 */
#include "time/day_counter.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "support/expect_cv_error.hpp"
#include "utils/record_reader.hpp"
#include "support/json_tree.hpp"

namespace corvane {
namespace {

using testing::tree_of;

// The count is negative when end lies before start, and the fraction carries the same sign.
struct Row {
  DayCounter dc;
  Date start, end;
  std::int64_t count;
  double fraction;
};

void check_rows(std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.dc.name()) + " " + r.start.to_string() + " " + r.end.to_string());
    EXPECT_EQ(r.dc.day_count(r.start, r.end), r.count);
    // Allows a few units in the last place, since fractions summed over several years may round
    // differently from the expected expression.
    EXPECT_DOUBLE_EQ(r.dc.year_fraction(r.start, r.end), r.fraction);
  }
}

// 2024 is a leap year, so the full year counts 366 days and both fractions exceed one.
TEST(DayCounter, ActualCountsDivideCalendarDays) {
  check_rows({
      {DayCounter::Actual360, Date(2024, 1, 1), Date(2025, 1, 1), 366, 366.0 / 360},
      {DayCounter::Actual365, Date(2024, 1, 1), Date(2025, 1, 1), 366, 366.0 / 365},
      {DayCounter::Actual360, Date(2025, 1, 1), Date(2024, 1, 1), -366, -366.0 / 360},
      {DayCounter::Actual365, Date(2024, 2, 28), Date(2024, 3, 1), 2, 2.0 / 365},
  });
}

// A start on the 31st becomes the 30th, and an end on the 31st does so only when the start is the
// 30th or 31st. From January 29 to March 31 is 60 + (31 - 29) = 62, but from January 30 it is 60.
// Reversed dates are not swapped first: March 31 to January 15 gives -60 + (15 - 30) = -75, where
// swapping and negating would give -76.
TEST(DayCounter, ThirtyThreeSixtyBondBasis) {
  check_rows({
      {DayCounter::Thirty360, Date(2023, 1, 31), Date(2023, 2, 28), 28, 28.0 / 360},
      {DayCounter::Thirty360, Date(2023, 1, 30), Date(2023, 3, 31), 60, 60.0 / 360},
      {DayCounter::Thirty360, Date(2023, 1, 29), Date(2023, 3, 31), 62, 62.0 / 360},
      {DayCounter::Thirty360, Date(2023, 1, 31), Date(2023, 3, 31), 60, 60.0 / 360},
      {DayCounter::Thirty360, Date(2023, 2, 28), Date(2023, 3, 31), 33, 33.0 / 360},
      {DayCounter::Thirty360, Date(2023, 3, 31), Date(2023, 1, 15), -75, -75.0 / 360},
      {DayCounter::Thirty360, Date(2020, 6, 15), Date(2025, 6, 15), 1800, 5.0},
  });
}

// The last day of February counts as the 30th at either end: January 15 to February 28 is 30 + (30
// - 15) = 45. A start moved to 30 this way does not pull an end on the 31st back, so February 28
// to August 31 is 180 + 1 = 181. In 2024 the 28th is not the month's end and stays 28, giving 30 +
// 3 = 33 to March 31.
TEST(DayCounter, ThirtyThreeSixtyUSTreatsTheEndOfFebruaryAsTheThirtieth) {
  check_rows({
      {DayCounter::Thirty360US, Date(2023, 2, 28), Date(2023, 8, 31), 181, 181.0 / 360},
      {DayCounter::Thirty360US, Date(2024, 1, 31), Date(2024, 2, 29), 30, 30.0 / 360},
      {DayCounter::Thirty360US, Date(2023, 1, 15), Date(2023, 2, 28), 45, 45.0 / 360},
      {DayCounter::Thirty360US, Date(2023, 2, 28), Date(2023, 3, 31), 31, 31.0 / 360},
      {DayCounter::Thirty360US, Date(2023, 3, 31), Date(2023, 2, 28), -30, -30.0 / 360},
      {DayCounter::Thirty360US, Date(2024, 2, 29), Date(2025, 2, 28), 360, 1.0},
      {DayCounter::Thirty360US, Date(2024, 2, 28), Date(2024, 3, 31), 33, 33.0 / 360},
      {DayCounter::Thirty360US, Date(2023, 5, 30), Date(2023, 5, 31), 0, 0.0},
  });
}

// Each calendar year's share is divided by that year's own length: July 1, 2023 to July 1, 2024
// has 184 days in 2023 and 182 in 2024. Whole years in between add exactly 1, and reversed dates
// negate the sum.
TEST(DayCounter, ActualActualSplitsByCalendarYear) {
  check_rows({
      {DayCounter::ActualActual, Date(2023, 7, 1), Date(2024, 7, 1), 366, 184.0 / 365 + 182.0 / 366},
      {DayCounter::ActualActual, Date(2020, 7, 1), Date(2023, 7, 1), 1095, 184.0 / 366 + 2 + 181.0 / 365},
      {DayCounter::ActualActual, Date(2020, 12, 31), Date(2022, 1, 1), 366, 1.0 / 366 + 1},
      {DayCounter::ActualActual, Date(2024, 3, 1), Date(2024, 9, 1), 184, 184.0 / 366},
      {DayCounter::ActualActual, Date(2024, 7, 1), Date(2023, 7, 1), -366, -(184.0 / 365 + 182.0 / 366)},
      {DayCounter::ActualActual, Date(2023, 3, 1), Date(2023, 2, 1), -28, -28.0 / 365},
  });
}

// With both ends included, a single business day counts 1 rather than 0, and Friday August 9 to
// Monday August 12 counts 2. December 23 to 27 has five weekdays less Christmas, hence 4.
TEST(DayCounter, BusinessTwoFiftyTwoCountsBrazilianBusinessDaysBothEndsIncluded) {
  check_rows({
      {DayCounter::Business252, Date(2024, 8, 9), Date(2024, 8, 12), 2, 2.0 / 252},
      {DayCounter::Business252, Date(2024, 8, 12), Date(2024, 8, 9), -2, -2.0 / 252},
      {DayCounter::Business252, Date(2024, 12, 23), Date(2024, 12, 27), 4, 4.0 / 252},
      {DayCounter::Business252, Date(2024, 8, 12), Date(2024, 8, 12), 1, 1.0 / 252},
      {DayCounter::Business252, Date(2024, 12, 25), Date(2024, 12, 25), 0, 0.0},
      {DayCounter::Business252, Date(2024, 8, 10), Date(2024, 8, 10), 0, 0.0},
  });
}

TEST(DayCounter, BusinessTwoFiftyTwoNeverFailsOverWideRanges) {
  const DayCounter dc = DayCounter::Business252;
  // Wider than one calendar walk: the count is the sum of its two halves.
  const Date a(1000, 1, 1), b(2999, 12, 31), c(5000, 12, 31);
  const std::int64_t whole = dc.day_count(a, c);
  // The second half starts at b + 1 because both ends are included; starting at b could count that
  // day twice.
  EXPECT_EQ(whole, dc.day_count(a, b) + dc.day_count(b + 1, c));
  EXPECT_EQ(dc.day_count(c, a), -whole);
  // The span holds 4001 calendar years, so these are loose bounds on a plausible yearly count, not
  // exact figures.
  EXPECT_GT(whole, 250 * 4000);
  EXPECT_LT(whole, 262 * 4001);
}

TEST(DayCounter, EqualDatesCountNothing) {
  // Business252 is left out because it counts a lone business day as 1.
  for (DayCounter dc : {DayCounter::Actual360, DayCounter::Actual365, DayCounter::Thirty360,
                        DayCounter::Thirty360US, DayCounter::ActualActual}) {
    SCOPED_TRACE(std::string(dc.name()));
    EXPECT_EQ(dc.day_count(Date(2024, 2, 29), Date(2024, 2, 29)), 0);
    EXPECT_EQ(dc.year_fraction(Date(2024, 2, 29), Date(2024, 2, 29)), 0.0);
  }
}

// Matching is exact, so case and surrounding spaces matter, and the message echoes the rejected
// text as it was given.
TEST(DayCounter, NamesParseExactly) {
  for (DayCounter dc : DayCounter::kAll) EXPECT_EQ(DayCounter::parse(dc.name()), dc);
  for (const char* text : {"actual360", " Actual360", "Actual360 ", "ACT/360"}) {
    SCOPED_TRACE(text);
    expect_cv_error([&] { (void)DayCounter::parse(text); }, CvErrorKind::InvalidValue,
                    std::string("Invalid value error: Invalid day counter: ") + text);
  }
}

TEST(DayCounter, JsonFormIsTheVariantName) {
  using nlohmann::json;
  EXPECT_EQ(json_dump(write_json(DayCounter(DayCounter::Thirty360US))), R"("Thirty360US")");
  EXPECT_EQ(read_json_value<DayCounter>(tree_of(json::parse(R"("ActualActual")"))), DayCounter::ActualActual);
  // A variant may also be written as an object with the name as its key and null as its value.
  EXPECT_EQ(read_json_value<DayCounter>(tree_of(json::parse(R"({"Business252": null})"))), DayCounter::Business252);
  EXPECT_EQ(read_json_text<DayCounter>(R"("Actual365")"), DayCounter::Actual365);
  // The message lists the accepted names in a fixed order, so adding or reordering variants
  // changes this text.
  expect_cv_error([] { (void)read_json_value<DayCounter>(tree_of(json::parse(R"("Act360")"))); }, CvErrorKind::Deserialization,
                  "Deserialization error: unknown variant `Act360`, expected one of `Actual360`, "
                  "`Actual365`, `Thirty360`, `Thirty360US`, `ActualActual`, `Business252`");
  expect_cv_error([] { (void)read_json_value<DayCounter>(tree_of(json::parse("3"))); }, CvErrorKind::Deserialization,
                  "Deserialization error: invalid type: integer `3`, expected string or map");
}

}  // namespace
}  // namespace corvane
