/*
 * Exercises the date formatter and parser with strftime-style patterns. The tests write fixed
 * dates, read written text back with the same pattern, accept looser spellings, and then tie each
 * kind of bad input to its own failure. Writing and parsing report an unusable pattern with the
 * same error kind and text.
 */
#include "time/date_format.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/expect_cv_error.hpp"
#include "time/date.hpp"

namespace corvane {
namespace {


TEST(DateFormat, WritesEveryDirective) {
  const Date d(2025, 11, 9);  // a Sunday, day 313
  // The flag after the percent sign picks the padding: for day 9, %-d gives "9", %_d gives " 9"
  // and %0e gives "09". Sunday is 7 under %u but 0 under %w. The string with a NUL inside is built
  // with its length, 3, because a plain literal would end at the NUL.
  const struct { std::string format; std::string expected; } cases[] = {
      {"%Y-%m-%d", "2025-11-09"},
      {"%F", "2025-11-09"},
      {"%D", "11/09/25"},
      {"%x", "11/09/25"},
      {"%v", " 9-Nov-2025"},
      {"%e|%-d|%_d|%0e|%-m", " 9|9| 9|09|11"},
      {"%C %y %j", "20 25 313"},
      {"%a %A %b %h %B", "Sun Sunday Nov Nov November"},
      {"%u %w", "7 0"},
      {"100%% %n%t", "100%   "},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(d.to_str(c.format), c.expected);
  }
  // Years are padded to four digits, and a year of five digits gets a plus sign, which the parser
  // needs to read more than four digits.
  EXPECT_EQ(Date(5, 1, 2).to_string(), "0005-01-02");
  EXPECT_EQ(Date(-5, 1, 2).to_string(), "-0005-01-02");
  EXPECT_EQ(Date(10000, 1, 2).to_string(), "+10000-01-02");
  // The century rounds down, not towards zero, so that the two parts still add up: -1 * 100 + 95 =
  // -5.
  EXPECT_EQ(Date(-5, 1, 2).to_str("%C|%y"), "-1|95");
}

TEST(DateFormat, ReadsWhatItWrites) {
  // Each pattern fixes a full date, by month and day or by day of the year. A two-digit year would
  // not do here, since it drops the century of years such as -5 and 12345.
  const char* formats[] = {"%Y-%m-%d", "%F", "%d/%m/%Y", "%e %B %Y", "%A, %d %b %Y", "%Y %j",
                           "%m/%d/%Y %a", "%Y-%m-%d %u"};
  for (const Date d : {Date(2025, 11, 9), Date(1999, 1, 1), Date(-5, 7, 31), Date(12345, 2, 28)}) {
    for (const char* f : formats) {
      SCOPED_TRACE(d.to_string() + " " + f);
      EXPECT_EQ(Date::parse(d.to_str(f), f), d);
    }
  }
}

TEST(DateFormat, ReadsOtherSpellings) {
  // Numbers may lack their leading zero or have a space instead, and month names match in any
  // case, short or long. Two-digit years 24 and 70 land in 2024 and 1970. Day 060 of 2024 is 29
  // February, as 31 + 29 = 60.
  const struct { std::string text; std::string format; Date expected; } cases[] = {
      {"11/11/2025", "%m/%d/%Y", Date(2025, 11, 11)},
      {"2024-3-5", "%Y-%m-%d", Date(2024, 3, 5)},
      {"2024- 3- 5", "%Y-%m-%d", Date(2024, 3, 5)},
      {"05-MAR-24", "%d-%b-%y", Date(2024, 3, 5)},
      {"05-mar-70", "%d-%b-%y", Date(1970, 3, 5)},
      {"5 september 2024", "%e %B %Y", Date(2024, 9, 5)},
      {"5 Sep 2024", "%e %B %Y", Date(2024, 9, 5)},
      {"Thu 2024-02-29", "%a %F", Date(2024, 2, 29)},
      {"2024 060", "%Y %j", Date(2024, 2, 29)},
      {"20 24-02-29", "%C %y-%m-%d", Date(2024, 2, 29)},
      {"-5-07-31", "%Y-%m-%d", Date(-5, 7, 31)},
      {"+10000-01-01", "%Y-%m-%d", Date(10000, 1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Date::parse(c.text, c.format), c.expected);
  }
}

TEST(DateFormat, ParseFailuresNameTheirKind) {
  const std::string prefix = "Date parsing error: ";
  // An empty kind marks text that must parse: a field given twice is fine while both values agree.
  // Without a sign the year stops at four digits, so "262143-01-01" fails at the fifth digit,
  // where a dash is due, while "+262143" is read whole and found out of range. Day 366 is out of
  // range in 2023, but in 2024 it is 31 December and contradicts 1 March.
  const struct { std::string text; std::string format; std::optional<DateParseFailure> kind; } cases[] = {
      {"2023-02-29", "%Y-%m-%d", DateParseFailure::OutOfRange},
      {"2024-13-01", "%Y-%m-%d", DateParseFailure::OutOfRange},
      {"2024-04-31", "%Y-%m-%d", DateParseFailure::OutOfRange},
      {"2024-00-10", "%Y-%m-%d", DateParseFailure::OutOfRange},
      {"262143-01-01", "%Y-%m-%d", DateParseFailure::Invalid},
      {"+262143-01-01", "%Y-%m-%d", DateParseFailure::OutOfRange},
      {"-99999999999999999999-01-01", "%Y-%m-%d", DateParseFailure::OutOfRange},
      {"10000-01-01", "%Y-%m-%d", DateParseFailure::Invalid},
      {"", "%Y-%m-%d", DateParseFailure::TooShort},
      {"2024-01", "%Y-%m-%d", DateParseFailure::TooShort},
      {"2024-01-01 ", "%Y-%m-%d", DateParseFailure::TooLong},
      {"2024/01/01", "%Y-%m-%d", DateParseFailure::Invalid},
      {"", "", DateParseFailure::NotEnough},
      {"2024-01", "%Y-%m", DateParseFailure::NotEnough},
      {"Mon 2024-02-29", "%a %F", DateParseFailure::Impossible},
      {"2024-01-01 2024", "%F %Y", std::nullopt},
      {"2024-01-01 2025", "%F %Y", DateParseFailure::Impossible},
      {"2024 366 03-01", "%Y %j %m-%d", DateParseFailure::Impossible},
      {"2023 366", "%Y %j", DateParseFailure::OutOfRange},
      {"Foo 1", "%b %d", DateParseFailure::Invalid},
      {"Ja", "%b", DateParseFailure::TooShort},
      {"2024-01-01", "%Y-%m-%d%", DateParseFailure::BadFormat},
      {"2024-01-01", "%Y-%m-%Q", DateParseFailure::BadFormat},
      {"2024-01-01 10", "%Y-%m-%d %H", DateParseFailure::BadFormat},
      {"2024-01-01", "%-", DateParseFailure::BadFormat},
      {"Jan", "%-b", DateParseFailure::BadFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " | " + c.format);
    if (!c.kind) {
      EXPECT_NO_THROW((void)Date::parse(c.text, c.format));
      // The check below dereferences the kind, which is undefined for an empty optional.
      continue;
    }
    expect_cv_error([&] { (void)Date::parse(c.text, c.format); }, CvErrorKind::DateParsing,
                    prefix + std::string(date_parse_failure_text(*c.kind)));
  }
  // The length 11 keeps the NUL after the ten characters of the date, so it counts as trailing
  // input instead of silently ending the text.
  expect_cv_error([] { (void)Date::parse(std::string("2024-01-01\0", 11)); },
                  CvErrorKind::DateParsing, "Date parsing error: trailing input");
  expect_cv_error([] { (void)Date::parse("2024-01-01", "%Y-%m-%d%"); }, CvErrorKind::DateParsing,
                  "Date parsing error: bad or unsupported format string");
}

TEST(DateFormat, UnsupportedDirectivesFailWhenWriting) {
  // Besides unknown letters, this covers a percent sign with nothing after it, even behind a valid
  // directive, and a padding flag on a month name, which takes none.
  for (const char* f : {"%H", "%Q", "%", "%Y%", "%_B", "%U", "%s"}) {
    SCOPED_TRACE(f);
    expect_cv_error([&] { (void)Date(2024, 1, 1).to_str(f); }, CvErrorKind::DateParsing,
                    "Date parsing error: bad or unsupported format string");
  }
}

}  // namespace
}  // namespace corvane
