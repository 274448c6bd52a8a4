/*
 * Fixes the exact wording of errors and what can be read back from them. A factory such as
 * CvError::parsing() sets the kind and the detail, and text() puts the prefix of that kind before
 * the detail. CvError::context() wraps one error in another, so errors form a chain that inner()
 * walks from the outermost stage down to the cause. A note travels with its own error and stays
 * out of the text.
 */
#include "utils/cv_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

// Not all variants follow the "error: detail" pattern. not_implemented() prints no word "error",
// node_not_indexed() takes no detail, and plain() prints its detail alone. An empty detail still
// leaves the prefix with its colon and space.
TEST(CvError, EveryVariantPrintsItsPrefixAndDetail) {
  const struct {
    CvError error;
    std::string expected;
  } cases[] = {
      {CvError::not_found("D"), "Not found error: D"},
      {CvError::period_parsing("D"), "Period parsing error: D"},
      {CvError::parsing("D"), "Parsing error: D"},
      {CvError::period_operation("D"), "Period operation error: D"},
      {CvError::make_schedule("D"), "MakeSchedule error: D"},
      {CvError::evaluation("D"), "Evaluation error: D"},
      {CvError::serialization("D"), "Serialization error: D"},
      {CvError::deserialization("D"), "Deserialization error: D"},
      {CvError::value_not_set("D"), "Value not set error: D"},
      {CvError::invalid_value("D"), "Invalid value error: D"},
      {CvError::solver("D"), "Solver error: D"},
      {CvError::not_implemented("D"), "Not implemented: D"},
      {CvError::interpolation("D"), "Interpolation error: D"},
      {CvError::node("D"), "Node error: D"},
      {CvError::tape("D"), "Tape error: D"},
      {CvError::ad_real("D"), "AD Real error: D"},
      {CvError::node_not_indexed(), "Node not indexed in tape"},
      {CvError::unexpected("D"), "Unexpected error: D"},
      {CvError::quote_parsing("D"), "Quote parsing error: D"},
      {CvError::instrument_resolution("D"), "Instrument resolution error: D"},
      {CvError::plain("D"), "D"},
      {CvError::not_found(""), "Not found error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.error.text(), c.expected);
    // Code that knows only std::exception reads what(), so it must give the same words as text().
    EXPECT_STREQ(c.error.what(), c.expected.c_str());
  }
}

// The failure is kept as a value beside its description, so a caller can branch on
// date_parse_failure() without comparing text.
TEST(CvError, DateParsingPrintsTheFailureDescription) {
  const struct {
    DateParseFailure kind;
    std::string expected;
  } cases[] = {
      {DateParseFailure::OutOfRange, "Date parsing error: input is out of range"},
      {DateParseFailure::Impossible, "Date parsing error: no possible date and time matching input"},
      {DateParseFailure::NotEnough, "Date parsing error: input is not enough for unique date and time"},
      {DateParseFailure::Invalid, "Date parsing error: input contains invalid characters"},
      {DateParseFailure::TooShort, "Date parsing error: premature end of input"},
      {DateParseFailure::TooLong, "Date parsing error: trailing input"},
      {DateParseFailure::BadFormat, "Date parsing error: bad or unsupported format string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto e = CvError::date_parsing(c.kind);
    EXPECT_EQ(e.kind(), CvErrorKind::DateParsing);
    EXPECT_EQ(e.date_parse_failure(), c.kind);
    EXPECT_EQ(e.text(), c.expected);
  }
}

// Each context puts its own words and ": " before the text of the error it wraps, so two layers
// read from the outer stage to the cause. detail() returns just the words of its own layer, here
// "A".
TEST(CvError, NestedContextsPrintOuterFirst) {
  const auto inner = CvError::context("bootstrapping discount curves", CvError::not_found("D"));
  const auto outer = CvError::context("A", inner);
  EXPECT_EQ(outer.text(), "A: bootstrapping discount curves: Not found error: D");
  EXPECT_EQ(outer.kind(), CvErrorKind::Context);
  EXPECT_EQ(outer.detail(), "A");
  // Both links are asserted before use, since the next line follows them and would dereference a
  // null pointer if the chain were cut.
  ASSERT_NE(outer.inner(), nullptr);
  ASSERT_NE(outer.inner()->inner(), nullptr);
  EXPECT_EQ(outer.inner()->inner()->kind(), CvErrorKind::NotFound);
}

// A note stands beside the text, never in it, and a context keeps it with the error it wraps.
TEST(CvError, ANoteIsKeptBesideTheTextThroughContexts) {
  const auto noted = CvError::parsing("Error at line 1, column 9").with_note("Sqrt is not a function");
  EXPECT_EQ(noted.text(), "Parsing error: Error at line 1, column 9");
  EXPECT_EQ(noted.note(), "Sqrt is not a function");
  const auto wrapped = CvError::context("parsing script event dated 2025-01-15", noted);
  EXPECT_EQ(wrapped.text(), "parsing script event dated 2025-01-15: Parsing error: Error at line 1, column 9");
  // The context does not take over the note, so a reader who wants it has to walk inner() to the
  // error that carries it.
  EXPECT_EQ(wrapped.note(), "");
  ASSERT_NE(wrapped.inner(), nullptr);
  EXPECT_EQ(wrapped.inner()->note(), "Sqrt is not a function");
  EXPECT_EQ(CvError::invalid_value("x").note(), "");
}

// An empty context is not dropped: its separator remains, and the text begins with a colon.
TEST(CvError, EmptyContextTextStillSeparatesWithColon) {
  EXPECT_EQ(CvError::context("", CvError::solver("x")).text(), ": Solver error: x");
}

// The handler takes a reference to the base class, so what() must still give the full nested text
// after the error has been thrown.
TEST(CvError, ThrownErrorIsCaughtAsStdException) {
  try {
    throw CvError::context("stage", CvError::invalid_value("bad"));
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "stage: Invalid value error: bad");
  }
}

}  // namespace
}  // namespace corvane
