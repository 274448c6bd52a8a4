/*
 * Checks how a rate definition is written to and read from JSON, and which combinations of its
 * three parts may exist. The record is accepted as an object or as an array, and each kind of
 * malformed input has a fixed message. The constructor and the reader must both refuse a rule that
 * compounds over a frequency without periods, so no such definition gets in by either way.
 */
#include "rate_conventions/rate_definition.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/expect_cv_error.hpp"
#include "utils/record_reader.hpp"
#include "support/json_tree.hpp"

namespace corvane {
namespace {

using testing::tree_of;

TEST(RateDefinition, RecordRoundTripsWithKeysInDeclarationOrder) {
  const RateDefinition definition(DayCounter::Actual365, Compounding::Continuous, Frequency::Annual);
  const JsonNode j = write_json(definition);
  // The exact text is compared because key order is part of the written form.
  EXPECT_EQ(json_dump(j), R"({"day_counter":"Actual365","compounding":"Continuous","frequency":"Annual"})");
  EXPECT_EQ(read_json_value<RateDefinition>(j), definition);
  // Fields are found by name and the unknown key is skipped. nlohmann::json keeps object keys
  // sorted, so the reader meets compounding before day_counter whatever the order in the text.
  EXPECT_EQ(read_json_value<RateDefinition>(tree_of(nlohmann::json::parse(R"({"frequency":"Annual","extra":[1],"compounding":"Continuous",)"
                                                                        R"("day_counter":"Actual365"})"))),
            definition);
  // An array carries no names, so its values are taken by position in declaration order.
  EXPECT_EQ(read_json_value<RateDefinition>(tree_of(nlohmann::json::parse(R"(["Actual365","Continuous","Annual"])"))), definition);
}

TEST(RateDefinition, RecordReaderErrors) {
  const std::string prefix = "Deserialization error: ";
  // When several fields are missing the first declared is reported, so the empty object names
  // day_counter. An array must hold exactly three elements. A value of the wrong type is reported
  // with its field name, while an unknown variant lists the accepted names instead.
  const struct {
    std::string json;
    std::string message;
  } cases[] = {
      {R"({"day_counter":"Actual365","compounding":"Simple"})", prefix + "missing field `frequency`"},
      {R"({})", prefix + "missing field `day_counter`"},
      {R"({"day_counter":"Actual365","frequency":"Annual"})", prefix + "missing field `compounding`"},
      {R"(["Actual365","Simple"])", prefix + "invalid length 2, expected struct RateDefinition with 3 elements"},
      {R"("Actual365")", prefix + "invalid type: string \"Actual365\", expected struct RateDefinition"},
      {R"({"day_counter":"Act365","compounding":"Simple","frequency":"Annual"})",
       prefix + "unknown variant `Act365`, expected one of `Actual360`, `Actual365`, `Thirty360`, `Thirty360US`, "
                "`ActualActual`, `Business252`"},
      {R"({"day_counter":"Actual365","compounding":"continuous","frequency":"Annual"})",
       prefix + "unknown variant `continuous`, expected one of `Simple`, `Compounded`, `Continuous`, "
                "`SimpleThenCompounded`, `CompoundedThenSimple`"},
      {R"({"day_counter":"Actual365","compounding":"Simple","frequency":4})",
       prefix + "field `frequency`: invalid type: integer `4`, expected string or map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    expect_cv_error([&] { (void)read_json_value<RateDefinition>(tree_of(nlohmann::json::parse(c.json))); }, CvErrorKind::Deserialization,
                    c.message);
  }
}

TEST(RateDefinition, RecordGivenTwiceTheSameKeyIsRefused) {
  // This case must go through the text reader: a parsed nlohmann::json object holds each key once,
  // so the repetition would be gone before the record reader saw it.
  try {
    (void)read_json_text<RateDefinition>(
        R"({"day_counter":"Actual365","compounding":"Simple","day_counter":"Actual360","frequency":"Annual"})");
    ADD_FAILURE() << "a repeated key was accepted";
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::Deserialization);
    // Only the start of the message is compared, which leaves the rest of the position after the
    // line number open.
    EXPECT_TRUE(e.text().starts_with("Deserialization error: duplicate field `day_counter` at line 1")) << e.text();
  }
}

// With no periods in a year the compounded growth (1 + r/f)^(f t) degenerates to 1 and
// every discount factor to 1, so such definitions are refused wherever they are built.
TEST(RateDefinition, CompoundingOverAFrequencyWithoutPeriodsIsRefused) {
  // The mixed rules are refused as well, whichever half compounds, because one of their two halves
  // always needs the period 1/f. Once and NoFrequency both count as having no periods.
  const struct {
    Compounding compounding;
    Frequency frequency;
    std::string message;
  } refused[] = {
      {Compounding::Compounded, Frequency::Once,
       "Invalid value error: Compounding Compounded requires a frequency with periods in a year, got Once"},
      {Compounding::SimpleThenCompounded, Frequency::NoFrequency,
       "Invalid value error: Compounding SimpleThenCompounded requires a frequency with periods in a year, got "
       "NoFrequency"},
      {Compounding::CompoundedThenSimple, Frequency::Once,
       "Invalid value error: Compounding CompoundedThenSimple requires a frequency with periods in a year, got Once"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.message);
    expect_cv_error([&] { (void)RateDefinition(DayCounter::Actual360, r.compounding, r.frequency); },
                    CvErrorKind::InvalidValue, r.message);
  }
  // Through the reader the same refusal becomes a Deserialization error, and its prefix replaces
  // the invalid value prefix instead of being added to it.
  expect_cv_error(
      [] {
        (void)read_json_value<RateDefinition>(
            tree_of(nlohmann::json::parse(R"({"day_counter":"Actual360","compounding":"Compounded","frequency":"Once"})")));
      },
      CvErrorKind::Deserialization,
      "Deserialization error: Compounding Compounded requires a frequency with periods in a year, got Once");
  // Rules that ignore the frequency accept any.
  EXPECT_NO_THROW((void)RateDefinition(DayCounter::Actual360, Compounding::Simple, Frequency::Once));
  EXPECT_NO_THROW((void)RateDefinition(DayCounter::Actual360, Compounding::Continuous, Frequency::NoFrequency));
}

}  // namespace
}  // namespace corvane
