/*
 * Checks the text names of the schedule conventions in both directions: each listed variant must
 * survive being named and parsed, and text that differs from a name only by case or spaces must be
 * refused with an exact message.
 */
#include "time/conventions.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/expect_cv_error.hpp"

namespace corvane {
namespace {


TEST(Conventions, EveryNameReadsBackToItsVariant) {
  for (Frequency f : kAllFrequencies) EXPECT_EQ(parse_frequency(name(f)), f);
  for (BusinessDayConvention c : kAllBusinessDayConventions) {
    EXPECT_EQ(parse_business_day_convention(name(c)), c);
  }
  for (DateGenerationRule r : kAllDateGenerationRules) EXPECT_EQ(parse_date_generation_rule(name(r)), r);
  EXPECT_EQ(periods_per_year(Frequency::Monthly), 12);
  // The -1 stands for no count at all, so code that divides by this result has to handle it first.
  EXPECT_EQ(periods_per_year(Frequency::NoFrequency), -1);
  EXPECT_EQ(name(Weekday::Wednesday), "Wednesday");
  EXPECT_EQ(static_cast<int>(Weekday::Sunday), 1);
  // Spelled out because the round trip above would still pass if a name and its parser changed
  // together.
  EXPECT_EQ(name(BusinessDayConvention::HalfMonthModifiedFollowing), "HalfMonthModifiedFollowing");
  EXPECT_EQ(name(DateGenerationRule::CDS2015), "CDS2015");
}

TEST(Conventions, NamesAreExactAndUntrimmed) {
  // The message repeats the input unchanged, so " Monthly" leaves two spaces after the colon and
  // the empty text leaves the message ending in one.
  const struct { std::string text; std::string error; } frequencies[] = {
      {"monthly", "Invalid value error: Invalid frequency: monthly"},
      {" Monthly", "Invalid value error: Invalid frequency:  Monthly"},
      {"", "Invalid value error: Invalid frequency: "},
  };
  for (const auto& c : frequencies) {
    SCOPED_TRACE(c.text);
    expect_cv_error([&] { (void)parse_frequency(c.text); }, CvErrorKind::InvalidValue, c.error);
  }
  expect_cv_error([] { (void)parse_business_day_convention("following"); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Invalid business day convention: following");
  expect_cv_error([] { (void)parse_date_generation_rule("Backward "); }, CvErrorKind::InvalidValue,
                  "Invalid value error: Invalid date generation rule: Backward ");
}

}  // namespace
}  // namespace corvane
