/*
 * Checks the IMM helpers, which work on the third Wednesday of a month: recognising such a date,
 * finding the next one, and resolving a two-character code of month letter and year digit.
 * Searches start from a reference date, and a null Date counts as no reference at all. Errors are
 * compared by exact text.
 */
#include "time/imm.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {


// A third Wednesday falls between the 15th and the 21st, and both limits are tested. April and May
// pass as well, so recognition is not confined to the quarterly months.
TEST(IMM, RecognisesThirdWednesdays) {
  EXPECT_TRUE(IMM::is_imm_date(Date(2024, 3, 20)));
  EXPECT_TRUE(IMM::is_imm_date(Date(2024, 4, 17)));
  EXPECT_TRUE(IMM::is_imm_date(Date(2024, 5, 15)));   // the 15th is a third Wednesday
  EXPECT_TRUE(IMM::is_imm_date(Date(2026, 1, 21)));   // so is the 21st
  EXPECT_FALSE(IMM::is_imm_date(Date(2024, 3, 13)));  // a second Wednesday
  EXPECT_FALSE(IMM::is_imm_date(Date(2024, 3, 22)));
  EXPECT_FALSE(IMM::is_imm_date(Date(2024, 3, 27)));
}

// Starting on an IMM date skips to the following one, while the day before still finds it. The
// main cycle visits March, June, September and December only, so March 20 leads to June 19 instead
// of April 17.
TEST(IMM, NextDateIsStrictlyLaterAndFollowsTheCycle) {
  const struct { Date from; bool main_cycle; Date expected; } cases[] = {
      {Date(2024, 3, 1), false, Date(2024, 3, 20)},
      {Date(2024, 3, 20), false, Date(2024, 4, 17)},
      {Date(2024, 3, 20), true, Date(2024, 6, 19)},
      {Date(2024, 3, 19), true, Date(2024, 3, 20)},
      {Date(2024, 3, 21), true, Date(2024, 6, 19)},
      {Date(2024, 1, 5), true, Date(2024, 3, 20)},
      {Date(2024, 12, 25), true, Date(2025, 3, 19)},
      {Date(2024, 12, 18), false, Date(2025, 1, 15)},
      {Date(2024, 11, 30), true, Date(2024, 12, 18)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from.to_string() + (c.main_cycle ? " main" : " any"));
    EXPECT_EQ(IMM::next_date(c.from, c.main_cycle), c.expected);
  }
}

// The code holds just the last digit of the year, so the reference picks the decade: H3 asked from
// 2024 means 2033, as March 2023 has passed. A reference that is itself the date is returned.
// Letter case is ignored, and so is text after the second character.
TEST(IMM, CodesNameTheFirstMatchingDateOnOrAfterTheReference) {
  const struct { std::string code; Date reference; Date expected; } cases[] = {
      {"H5", Date(2024, 1, 1), Date(2025, 3, 19)},
      {"h4", Date(2024, 1, 1), Date(2024, 3, 20)},
      {"H3", Date(2024, 1, 1), Date(2033, 3, 16)},
      {"Z4", Date(2025, 1, 1), Date(2034, 12, 20)},
      {"H4", Date(2024, 3, 20), Date(2024, 3, 20)},
      {"M4xyz", Date(2024, 1, 1), Date(2024, 6, 19)},
      {"F0", Date(2024, 5, 1), Date(2030, 1, 16)},
      {"F0", Date(1900, 1, 1), Date(1910, 1, 19)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code + " " + c.reference.to_string());
    EXPECT_EQ(IMM::date(c.code, c.reference), c.expected);
  }
}

TEST(IMM, MalformedCodesAndMissingReferencesAreErrors) {
  const Date ref(2024, 1, 1);
  const struct { std::string code; std::string error; } cases[] = {
      {"A5", "Invalid value error: Invalid IMM month letter"},
      {"\xC3\xA9" "5", "Invalid value error: Invalid IMM month letter"},
      {"HX", "Invalid value error: Invalid IMM year number: invalid digit found in string"},
      {"H", "Invalid value error: Invalid IMM code: H"},
      {"", "Invalid value error: Invalid IMM code: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    expect_cv_error([&] { (void)IMM::date(c.code, ref); }, CvErrorKind::InvalidValue, c.error);
  }
  expect_cv_error([] { (void)IMM::date("H5", Date()); }, CvErrorKind::InvalidValue,
                  "Invalid value error: No reference date provided");
  expect_cv_error([] { (void)IMM::next_date(Date(), true); }, CvErrorKind::InvalidValue,
                  "Invalid value error: No reference date provided");
  // The next main-cycle month is March 262143, beyond the last year of Date, so the failure
  // surfaces as an invalid first of that month.
  expect_cv_error([] { (void)IMM::next_date(Date(262142, 12, 20), true); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Invalid date: 262143-3-1");
}

}  // namespace
}  // namespace corvane
