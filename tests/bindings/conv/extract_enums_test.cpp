/*
 * Checks that Python enum members and strings become the core's Frequency and
 * BusinessDayConvention values, and what is reported when they cannot. Each case evaluates a
 * Python expression, passes the result to an extractor and compares the value or the error text.
 */
#include "conv/extract_enums.hpp"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include "embedded_python.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using testing::corvane_error_text;
using testing::py_eval;

TEST(ExtractEnums, ObjectsNamesAndAliasesMapByNameOntoTheCore) {
  // An enum member and three spellings that differ only in case must all give the same value.
  for (const char* python : {"'Quarterly'", "corvane.Frequency.Quarterly", "'quarterly'", "'QUARTERLY'"}) {
    SCOPED_TRACE(python);
    EXPECT_EQ(extract_frequency(py_eval(python)), Frequency::Quarterly);
  }
  EXPECT_EQ(periods_per_year(extract_frequency(py_eval("corvane.Frequency.Monthly"))), 12);
  // Here -1 marks the absence of a frequency, so it is not a count to divide by.
  EXPECT_EQ(periods_per_year(extract_frequency(py_eval("corvane.Frequency.NoFrequency"))), -1);
  // Python lists HalfMonthModifiedFollowing third, the core after Unadjusted.
  EXPECT_EQ(extract_business_day_convention(py_eval("corvane.BusinessDayConvention.HalfMonthModifiedFollowing")),
            BusinessDayConvention::HalfMonthModifiedFollowing);
  EXPECT_EQ(extract_business_day_convention(py_eval("'preceding'")), BusinessDayConvention::Preceding);
}

TEST(ExtractEnums, OtherKindsNameTheTypeAndBadNamesKeepTheParseError) {
  EXPECT_EQ(corvane_error_text([] { (void)extract_frequency(py_eval("4")); }),
            "invalid frequency: expected a frequency enum or string, got int");
  // Being an enum is not enough: a member of another enum class is refused by its type name, as an
  // int is.
  EXPECT_EQ(corvane_error_text([] { (void)extract_frequency(py_eval("corvane.BusinessDayConvention.Following")); }),
            "invalid frequency: expected a frequency enum or string, got BusinessDayConvention");
  EXPECT_EQ(corvane_error_text([] { (void)extract_business_day_convention(py_eval("None")); }),
            "invalid business day convention: expected a business day convention enum or string, got NoneType");
  const std::string parse_error = corvane_error_text([] { (void)extract_frequency(py_eval("'Fortnightly'")); });
  // Just the first 35 characters are compared, up to the start of the list of choices, so a new
  // choice does not break this check; the full text is printed on failure.
  EXPECT_EQ(parse_error.substr(0, 35), "invalid Frequency 'Fortnightly' (ex") << parse_error;
}

}  // namespace
}  // namespace corvane
